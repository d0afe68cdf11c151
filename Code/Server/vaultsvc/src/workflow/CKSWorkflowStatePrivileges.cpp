// The privileges attached to a workflow state and the state's property source.
#include "CKSWorkflowState.h"

#include "CKSCollectionEventSink.h"
#include "privileges/KsConfigurationChange.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "KsWorkflowGraph.h"
#include "workflow/KsWorkflowObjects.h"
#include "KsWorkflowPropertySource.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

// The object a collection event's VARIANT carries (one level of reference followed), or null.
IUnknown* ItemObject(const VARIANT& item) {
  const VARTYPE type = item.vt & ~VT_BYREF;
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return nullptr;
  if (item.vt & VT_BYREF) return item.ppunkVal ? *item.ppunkVal : nullptr;
  return item.punkVal;
}

}  // namespace

HRESULT CKSWorkflowState::get_Privileges(IKSTableViewCollection** privileges) {
  if (!privileges) return Error().Raise(E_POINTER);
  *privileges = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSTableViewCollection> collection;
  HRESULT hr = KsOwnedCollectionNamed(*this, kKsRoleGrantLink, GUID_NULL, IID_IKSPrivilege2, u"PrivilegePropertySet",
                                      &collection);
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(Error(), kPrivilegesTag, IID_IKSPrivilege2, static_cast<IKSEventSinkHost*>(this),
                                  collection.Get());
  }
  // The state's own sink checks additions and removals (and follows them); the guard keeps the rest of the list,
  // its order and its items' data, to those who may change the configuration as well.
  if (SUCCEEDED(hr)) hr = KsGuardConfigurationList(*this, collection.Get());
  if (FAILED(hr)) return hr;
  *privileges = collection.Detach();
  return S_OK;
}

HRESULT CKSWorkflowState::GetPropertyDefs(IDispatch** definitions) {
  return KsGetWorkflowPropertyDefs(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED, kKsDocumentWorkflowGraph.subject,
                                   definitions);
}

HRESULT CKSWorkflowState::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  const HRESULT hr = FollowPrivilegeChange(tag, item);
  *allowed = FAILED(hr) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

HRESULT CKSWorkflowState::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  const HRESULT hr = FollowPrivilegeChange(tag, item);
  *allowed = FAILED(hr) ? VARIANT_FALSE : VARIANT_TRUE;
  return hr;
}

HRESULT CKSWorkflowState::FollowPrivilegeChange(LONG tag, const VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  if (tag != kPrivilegesTag) return Error().Raise(E_UNEXPECTED);
  // The privileges a state grants are the vault's configuration.
  if (const HRESULT checked = KsCheckConfigurationWrite(*this, KSEDM_E_WORKFLOWSTATENOTINITIALIZED); FAILED(checked)) {
    return checked;
  }
  IUnknown* object = ItemObject(*item);
  if (!object) return Error().Raise(E_UNEXPECTED);
  // The copies follow once the change is made (ItemAdded, ItemRemoved).
  BStr name;
  return DocumentTypePrivilegeName(object, &name);
}

HRESULT CKSWorkflowState::DocumentTypePrivilegeName(IUnknown* item, BSTR* name) {
  ComPtr<IKSPrivilege2> privilege;
  HRESULT hr = Error().Ask(item, IID_IKSPrivilege2, privilege.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG aware = 0;
  hr = privilege->get_DocumentTypeAware(&aware);
  if (FAILED(hr)) return Error().TakeOver(hr, privilege.Get());
  if (aware != 1) return S_OK;  // a plain privilege comes and goes alone
  hr = privilege->get_Name(name);
  return FAILED(hr) ? Error().TakeOver(hr, privilege.Get()) : S_OK;
}

HRESULT CKSWorkflowState::ItemAdded(LONG tag, LONG, REFIID, IUnknown* item) {
  if (tag != kPrivilegesTag || !item) return Error().Raise(E_UNEXPECTED);
  BStr name;
  HRESULT hr = DocumentTypePrivilegeName(item, &name);
  if (FAILED(hr) || !name.Get()) return hr;
  return SyncDocumentTypePrivileges(name.Get(), true);
}

HRESULT CKSWorkflowState::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag != kPrivilegesTag || !item) return Error().Raise(E_UNEXPECTED);
  BStr name;
  HRESULT hr = DocumentTypePrivilegeName(item, &name);
  if (FAILED(hr) || !name.Get()) return hr;
  return SyncDocumentTypePrivileges(name.Get(), false);
}

HRESULT CKSWorkflowState::SyncDocumentTypePrivileges(BSTR name, bool adding) {
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> storeUnknown;
  HRESULT hr = GetMetaStoreObject(storeUnknown.ReleaseAndGetAddressOf());
  ComPtr<IKSObject> store;
  if (SUCCEEDED(hr)) hr = Error().Ask(storeUnknown.Get(), IID_IKSObject, store.ReleaseAndGetAddressOf());
  std::vector<GUID> types;
  if (SUCCEEDED(hr)) hr = KsLinkedIds(Error(), store.Get(), kKsDocumentTypesLink, false, &types);
  // The list the state hands out, the one its readers hold.
  ComPtr<IKSTableViewCollection> privileges;
  if (SUCCEEDED(hr)) {
    hr = KsOwnedCollectionNamed(*this, kKsRoleGrantLink, GUID_NULL, IID_IKSPrivilege2, u"PrivilegePropertySet",
                                &privileges);
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    ComPtr<IKSObject> type;
    hr = GetSection()->OpenObject(types[i], &type);
    if (SUCCEEDED(hr) && !type) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    hr = SyncDocumentTypePrivilege(store.Get(), type.Get(), name, adding, privileges.Get());
  }
  return hr;
}

HRESULT CKSWorkflowState::SyncDocumentTypePrivilege(IKSObject* store, IKSObject* documentType, BSTR name,
                                                    bool adding, IKSTableViewCollection* privileges) {
  BStr copyName;
  HRESULT hr = JoinWithInternalName(name, documentType, &copyName);
  if (FAILED(hr)) return hr;
  IInternalKSObject2* state = PersistentObject();
  LONG held = 0;
  hr = state->HasChildWithInternalName(kKsRoleGrantLink, copyName.Get(), 0, nullptr, &held);
  if (FAILED(hr)) return Error().TakeOver(hr, state);
  if ((held != 0) == adding) return S_OK;
  ComPtr<IKSObject> copy;
  hr = store->FindChildByInternalName(kKsPrivilegesLink, copyName.Get(), &copy);
  if (SUCCEEDED(hr) && !copy) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, store);
  if (adding) {
    ComPtr<IDispatch> wrapper;
    hr = copy->GetTypedObject(&wrapper);
    if (FAILED(hr)) return Error().TakeOver(hr, copy.Get());
    return KsAddToOwnedCollection(*this, privileges, wrapper.Get(), -1);
  }
  return KsRemoveFromOwnedCollection(*this, privileges, copyName.Get());
}

}  // namespace edm
