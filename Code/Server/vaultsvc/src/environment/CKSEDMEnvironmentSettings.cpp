// The environment's names and the vault-wide settings it forwards to the meta store unchanged (the meta store's
// answer, its error information included, is the environment's).
#include "environment/CKSEDMEnvironment.h"

#include "privileges/KsConfigurationChange.h"
#include "edm/KsEdmCodes.h"

namespace edm {

HRESULT CKSEDMEnvironment::ObjectName(bool display, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* own = PersistentObject();
  if (!own) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  hr = display ? own->GetDisplayName(name) : own->GetInternalName(name);
  return FAILED(hr) ? Error().TakeOver(hr, own) : hr;
}

HRESULT CKSEDMEnvironment::get_Name(BSTR* name) { return ObjectName(false, name); }
HRESULT CKSEDMEnvironment::get_DisplayName(BSTR* name) { return ObjectName(true, name); }

template <class Store, class Call>
HRESULT CKSEDMEnvironment::ForwardToMetaStore(REFIID iid, Call call) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  ComPtr<Store> store;
  hr = Error().Ask(metaStore_.Get(), iid, store.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(call(store.Get()), store.Get());
}

namespace {

template <class T>
HRESULT ClearOut(CKSError& error, T** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  return S_OK;
}

}  // namespace

HRESULT CKSEDMEnvironment::get_PropertySets(IDispatch** sets) {
  HRESULT hr = ClearOut(Error(), sets);
  if (FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore>(IID_IKSMetaStore, [&](IKSMetaStore* s) { return s->get_PropertySets(sets); });
}

HRESULT CKSEDMEnvironment::get_LogicExtensions(IDispatch** extensions) {
  HRESULT hr = ClearOut(Error(), extensions);
  if (FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore>(IID_IKSMetaStore,
                                          [&](IKSMetaStore* s) { return s->get_LogicExtensions(extensions); });
}

HRESULT CKSEDMEnvironment::get_UIExtensions(IDispatch** extensions) {
  HRESULT hr = ClearOut(Error(), extensions);
  if (FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore>(IID_IKSMetaStore,
                                          [&](IKSMetaStore* s) { return s->get_UIExtensions(extensions); });
}

HRESULT CKSEDMEnvironment::get_LookupLists(IDispatch** lists) {
  HRESULT hr = ClearOut(Error(), lists);
  if (FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore2>(IID_IKSMetaStore2,
                                           [&](IKSMetaStore2* s) { return s->get_LookupLists(lists); });
}

// The switches change how the whole vault is secured: only the vault's administrators set them.
HRESULT CKSEDMEnvironment::put_UseRoleBasedSecurity(VARIANT_BOOL use) {
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  if (HRESULT hr = KsCheckVaultAdministrator(*this); FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore2>(IID_IKSMetaStore2,
                                           [&](IKSMetaStore2* s) { return s->put_UseRoleBasedSecurity(use); });
}

HRESULT CKSEDMEnvironment::get_UseRoleBasedSecurity(VARIANT_BOOL* use) {
  if (!use) return Error().Raise(E_POINTER);
  *use = VARIANT_FALSE;
  return ForwardToMetaStore<IKSMetaStore2>(IID_IKSMetaStore2,
                                           [&](IKSMetaStore2* s) { return s->get_UseRoleBasedSecurity(use); });
}

HRESULT CKSEDMEnvironment::put_UseVisibilityFilter(VARIANT_BOOL use) {
  if (HRESULT hr = NeedMetaStore(); FAILED(hr)) return hr;
  if (HRESULT hr = KsCheckVaultAdministrator(*this); FAILED(hr)) return hr;
  return ForwardToMetaStore<IKSMetaStore3>(IID_IKSMetaStore3,
                                           [&](IKSMetaStore3* s) { return s->put_UseVisibilityFilter(use); });
}

HRESULT CKSEDMEnvironment::get_UseVisibilityFilter(VARIANT_BOOL* use) {
  if (!use) return Error().Raise(E_POINTER);
  *use = VARIANT_FALSE;
  return ForwardToMetaStore<IKSMetaStore3>(IID_IKSMetaStore3,
                                           [&](IKSMetaStore3* s) { return s->get_UseVisibilityFilter(use); });
}

}  // namespace edm
