#include "KsConfigurationListGuard.h"

#include "edm/CKSEDMBase.h"
#include "privileges/KsConfigurationChange.h"

namespace edm {

KsConfigurationListGuard::KsConfigurationListGuard(CKSEDMBase& owner) : owner_(owner) { owner_.AddRef(); }

KsConfigurationListGuard::~KsConfigurationListGuard() { owner_.Release(); }

HRESULT KsConfigurationListGuard::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid != IID_IUnknown && iid != IID_IKSEventSinkHost) return E_NOINTERFACE;
  *ppv = static_cast<IKSEventSinkHost*>(this);
  AddRef();
  return S_OK;
}

ULONG KsConfigurationListGuard::AddRef() { return ++refs_; }

ULONG KsConfigurationListGuard::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT KsConfigurationListGuard::Check(VARIANT_BOOL* allowed) {
  if (!allowed) return owner_.Error().Raise(E_POINTER);
  const HRESULT hr = KsCheckConfigurationChange(owner_);
  *allowed = FAILED(hr) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

HRESULT KsConfigurationListGuard::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

HRESULT KsConfigurationListGuard::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) { return Check(allowed); }

}  // namespace edm
