// Privileged-access keys issued through the section: the vault server's model classes live in another module,
// whose own copy of the issuing code would make keys this module refuses.
#include "CKSSection.h"
#include "KsPrivilegedAccessKey.h"

HRESULT CKSSection::IssueKey(BSTR* key) {
  return KsBuildPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key);
}

HRESULT CKSSection::RevokeKey(BSTR key) {
  KsFreePrivilegedAccessKey(key);
  return S_OK;
}
