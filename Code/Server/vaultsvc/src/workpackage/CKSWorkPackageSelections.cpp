// The work area's selections: the current user's named sets of documents, linked below the work area over the
// selection link folded with the user's name, so that each user sees and names only their own.
#include "transient/CKSLinkQueryResults.h"
#include "selection/KsSelectionMakers.h"
#include "CKSWorkPackage.h"
#include "KsModelIds.h"
#include "selection/KsSelectionIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSelection.h>

namespace edm {

HRESULT CKSWorkPackage::get_Selections(IDispatch** selections) {
  if (!selections) return Error().Raise(E_INVALIDARG);
  *selections = nullptr;
  if (!ObjectBound()) return NotBound();
  return Error().Guard([&] {
    GUID link = GUID_NULL;
    HRESULT hr = KsSelectionUserLink(Error(), GetSection(), &link);
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> view;
    hr = Object()->GetChildrenTable(link, GUID_NULL, IID_IKSSelection, 1, nullptr, -3, &view);
    if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, Object());
    return Error().Ask(view.Get(), IID_IDispatch, selections);
  });
}

// A new selection of the current user: made, named among the user's selections of this work area and linked
// below it. Once the object exists a failure revokes the section's transaction: no unnamed or unlinked selection
// is kept.
HRESULT CKSWorkPackage::NewSelection(IDispatch** selection) {
  if (!selection) return Error().Raise(E_INVALIDARG);
  *selection = nullptr;
  if (!context_ || !ObjectBound()) return NotBound();
  return Error().Guard([&] {
    GUID link = GUID_NULL;
    HRESULT hr = KsSelectionUserLink(Error(), GetSection(), &link);
    ComPtr<IKSClass> cls;
    if (SUCCEEDED(hr)) hr = GetMetaClass(kIdsSelectionClass, &cls);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> made;
    hr = GetSection()->CreateObject(cls.Get(), 0, &made);
    if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSSelection> wrapper;
    hr = KsMakeSelection(Error(), Module(), made.Get(), Object(), &wrapper);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(Object()->AddRelation(nullptr, made.Get(), link, 1), Object());
    if (SUCCEEDED(hr)) hr = Error().Ask(wrapper.Get(), IID_IDispatch, selection);
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

HRESULT CKSWorkPackage::GetSelection(BSTR reference, IDispatch** selection) {
  if (!selection) return Error().Raise(E_INVALIDARG);
  *selection = nullptr;
  if (!ObjectBound()) return NotBound();
  if (!reference) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    // The stored object's model wrapper (the class its meta class names), not its active object.
    GUID id{};
    HRESULT hr = GetSection()->IdFromString(reference, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> object;
    hr = GetSection()->OpenObject(id, &object);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IDispatch> typed;
    hr = object->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    ComPtr<IKSSelection> found;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSSelection, found.ReleaseAndGetAddressOf()))) return hr;
    return Error().Ask(found.Get(), IID_IDispatch, selection);
  });
}

// A new selection whose members are the objects of the rows of tableView (a table view of the object layer).
// The members are written with the caller's own rights. A failure revokes the section's transaction: the new
// selection is not kept without its members.
HRESULT CKSWorkPackage::MakeSelection(IDispatch* tableView, IDispatch** selection) {
  if (!selection || !tableView) return Error().Raise(E_INVALIDARG);
  *selection = nullptr;
  if (!context_ || !ObjectBound()) return NotBound();
  return Error().Guard([&] {
    ComPtr<IDispatch> made;
    HRESULT hr = NewSelection(&made);
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> object;
    hr = KsGetPersistentObjectOf(Error(), made.Get(), &object);
    ComPtr<IKSObject> target;
    if (SUCCEEDED(hr)) hr = Error().Ask(object.Get(), IID_IKSObject, target.ReleaseAndGetAddressOf());
    ComPtr<CKSLinkQueryResults> links;
    if (SUCCEEDED(hr)) hr = CKSLinkQueryResults::CreateInstance(Error(), Module(), &links);
    if (SUCCEEDED(hr)) {
      hr = links->ReadLinkedRows(target.Get(), kKsSelectionMemberLink, tableView);
      if (FAILED(hr)) Error().TakeOver(hr, static_cast<IKSTableViewWrite*>(links.Get()));
    }
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    *selection = made.Detach();
    return S_OK;
  });
}

}  // namespace edm
