#include "CKSSecurity.h"

#include <new>

CKSSecurity::CKSSecurity() = default;

CKSSecurity::~CKSSecurity() = default;

HRESULT CKSSecurity::CreateInstance(ComPtr<CKSSecurity>& out) {
  out = nullptr;
  CKSSecurity* created = new (std::nothrow) CKSSecurity();
  if (!created) return E_OUTOFMEMORY;
  out = created;
  created->Release();
  return S_OK;
}

HRESULT CKSSecurity::FindOrAddStoreRecord(IKSInternalSection*) { return E_NOTIMPL; }

HRESULT CKSSecurity::EstablishIdentity(IKSInternalSection*, IKSCompoundItemService*, HANDLE, BSTR* domain,
                                       BSTR* user) {
  if (domain) *domain = nullptr;
  if (user) *user = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSSecurity::SetLogonAsNames(const OLECHAR*, const OLECHAR*) { return E_NOTIMPL; }

HRESULT CKSSecurity::GetSecurityPropertyName(long, REFGUID, BSTR* name) {
  if (name) *name = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSSecurity::ReadSecurityProperty(long, REFGUID, IKSInternalSection*, IKSItem*, VARIANT* value) {
  if (value) VariantInit(value);
  return E_NOTIMPL;
}

HRESULT CKSSecurity::WriteSecurityProperty(long, REFGUID, IKSInternalSection*, IKSItem*, const VARIANT&, bool) {
  return E_NOTIMPL;
}

HRESULT CKSSecurity::GetAccessMask(const VARIANT&, HANDLE, bool, DWORD* mask) {
  if (mask) *mask = 0;
  return E_NOTIMPL;
}

HRESULT CKSSecurity::GetEffectiveAccess(long, REFGUID, IKSInternalSection*, IKSItem*, DWORD* mask) {
  if (mask) *mask = 0;
  return E_NOTIMPL;
}

HRESULT CKSSecurity::ApplyReadFilter(IKSCompoundItemService*) { return E_NOTIMPL; }

HRESULT CKSSecurity::EnterPrivilegedMode(IKSCompoundItemService*) { return E_NOTIMPL; }

std::vector<BStr> CKSSecurity::DeniedList() { return {}; }

bool KsUseAcl() { return false; }

void KsForgetSecuritySettings() {}

bool KsIsManagerAccount(const OLECHAR*, const OLECHAR*, PSID, bool, KsManagerKey) { return false; }
