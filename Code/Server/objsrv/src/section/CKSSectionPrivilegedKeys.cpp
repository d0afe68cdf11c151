// Privileged-access keys issued through the section: the vault server's model classes live in another module,
// whose own copy of the issuing code would make keys this module refuses.
#include "CKSSection.h"
#include "CKSSecurity.h"
#include "KsPrivilegedAccessKey.h"

HRESULT CKSSection::IssueKey(BSTR* key) {
  return KsBuildPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key);
}

HRESULT CKSSection::RevokeKey(BSTR key) {
  KsFreePrivilegedAccessKey(key);
  return S_OK;
}

HRESULT CKSSection::LeavePrivilegedMode(BSTR key) {
  if (!key) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (FAILED(hr = KsCheckPrivilegedAccessKey(Error(), static_cast<IKSInternalSection*>(this), key))) return hr;
  return ChangePrivilegedMode(false);
}
