// Removing one of the caller's selections for good: it leaves the caller's selections of the main work area and is
// purged with its member links. A purge outlives every undo, so besides the object layer's right to destroy the
// selection it needs the vault's administration right; both are checked before anything is written, and a step
// that fails once the first was made revokes the section's transaction, so that no selection is left unlinked
// but unpurged.
#include "repository/CKSDocumentRepository.h"

#include "selection/KsSelectionMakers.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

namespace {

bool IsObjectOrText(VARTYPE type) { return type == VT_DISPATCH || type == VT_UNKNOWN || type == VT_BSTR; }

}  // namespace

// The selection value names (an object, its ID text, or a position among the caller's selections), as its
// persistent object; E_INVALIDARG unless it is one of the caller's selections of the main work area.
HRESULT CKSDocumentRepository::CallersSelection(const VARIANT& value, IKSObject* holder, REFGUID userLink,
                                                IKSObject** selection) {
  *selection = nullptr;
  VariantValue named;
  HRESULT hr = VariantCopy(named.Ptr(), &value);
  if (FAILED(hr)) return Error().Raise(hr);
  if (!IsObjectOrText(value.vt)) {
    ComPtr<IDispatch> listed;
    if (FAILED(hr = get_Selections(&listed))) return hr;
    ComPtr<IKSTableViewCollectionBase> selections;
    if (FAILED(hr = Error().Ask(listed.Get(), IID_IKSTableViewCollectionBase, selections.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    VariantValue item;
    if (FAILED(hr = selections->Item(value, item.Ptr()))) return Error().TakeOver(hr, selections.Get());
    named = std::move(item);
  }
  ComPtr<IUnknown> persistent;
  if (FAILED(hr = edm::KsGetPersistentObjectOfVariant(this, &named.Get(), &persistent))) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf()))) return hr;
  LONG listed = 0;
  if (FAILED(hr = holder->HasChild(object.Get(), userLink, &listed))) return Error().TakeOver(hr, holder);
  if (!listed) return Error().Raise(E_INVALIDARG);
  *selection = object.Detach();
  return S_OK;
}

HRESULT CKSDocumentRepository::RemoveAndPurgeSelection(VARIANT selection) {
  return Error().Guard([&] {
    const VARIANT* value = &selection;
    if (value->vt == (VT_VARIANT | VT_BYREF) && value->pvarVal) value = value->pvarVal;
    if (value->vt == VT_EMPTY || value->vt == VT_NULL ||
        ((value->vt == VT_DISPATCH || value->vt == VT_UNKNOWN) && !value->punkVal)) {
      return Error().Raise(E_POINTER);
    }
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSContext> root;
    HRESULT hr = GetRootContext(&root);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> holder;
    if (FAILED(hr = edm::KsGetPersistentObjectInterface(this, root.Get(), &holder))) return hr;
    GUID userLink = GUID_NULL;
    if (FAILED(hr = edm::KsSelectionUserLink(Error(), Section(), &userLink))) return hr;
    ComPtr<IKSObject> object;
    if (FAILED(hr = CallersSelection(*value, holder.Get(), userLink, &object))) return hr;
    GUID id{};
    if (FAILED(hr = object->GetID(&id))) return Error().TakeOver(hr, object.Get());
    // Every right first: the vault's administration, then the right to destroy the selection itself.
    if (FAILED(hr = RequireAdministration())) return hr;
    ComPtr<IKSObjectSecurity> security;
    if (FAILED(hr = Error().Ask(object.Get(), IID_IKSObjectSecurity, security.ReleaseAndGetAddressOf()))) return hr;
    LONG mask = 0;
    if (FAILED(hr = security->GetObjectAccessMask(&mask))) return Error().TakeOver(hr, security.Get());
    if ((static_cast<DWORD>(mask) & kKsRightsAll) != kKsRightsAll) return Error().Raise(E_ACCESSDENIED);
    security.Reset();
    hr = Error().TakeOverFailure(holder->RemoveChild(object.Get(), userLink), holder.Get());
    object.Reset();
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(GetSection()->PurgeObject(id), Section());
    if (FAILED(hr)) Section()->Abort();
    return hr;
  });
}
