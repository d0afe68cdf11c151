#include "KsCollectionItems.h"

#include "CKSError.h"
#include "KsQuerySets.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

namespace edm {

HRESULT KsCollectionItems(CKSError& error, IUnknown* collection, REFIID iid, std::vector<ComPtr<IUnknown>>* items) {
  if (!collection || !items) return error.Raise(E_INVALIDARG);
  ComPtr<IKSTableViewCollectionBase> view;
  HRESULT hr = error.Ask(collection, IID_IKSTableViewCollectionBase, view.ReleaseAndGetAddressOf());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(view->get_Count(&count), view.Get());
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    VariantValue item;
    hr = error.TakeOverFailure(view->Item(VariantValue(i).Get(), &item), view.Get());
    if (FAILED(hr)) break;
    const VARIANT& v = item.Get();
    IUnknown* object = v.vt == VT_DISPATCH ? v.pdispVal : v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
    if (!object) return error.Raise(E_UNEXPECTED);
    ComPtr<IUnknown> asked;
    hr = error.Ask(object, iid, asked.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) items->push_back(asked);
  }
  return hr;
}

HRESULT KsLinkedModelObjects(CKSError& error, IKSSection* section, IKSObject* owner, REFGUID link, REFIID iid,
                             std::vector<ComPtr<IUnknown>>* items) {
  if (!section || !owner || !items) return error.Raise(E_INVALIDARG);
  LONG count = 0;
  HRESULT hr = owner->GetChildCount(link, &count);
  if (FAILED(hr)) return error.TakeOver(hr, owner);
  if (count == 0) return S_OK;
  GUID id{};
  if (FAILED(hr = owner->GetID(&id))) return error.TakeOver(hr, owner);
  ComPtr<IKSObjectQuery> any, self, children;
  if (FAILED(hr = section->CreateQuery(1, 1, &any))) return error.TakeOver(hr, section);
  if (!any) return error.Raise(E_UNEXPECTED);
  if (FAILED(hr = KsQueryOfIds(error, section, any.Get(), {id}, &self))) return hr;
  if (FAILED(hr = KsStepLink(error, self.Get(), link, true, true, &children))) return hr;
  ComPtr<IKSEngineQuery> engine;
  if (FAILED(hr = children->get_EngineQuery(&engine))) return error.TakeOver(hr, children.Get());
  ULONG found = 0;
  if (FAILED(hr = engine->Count(&found))) return error.TakeOver(hr, engine.Get());
  for (ULONG i = 0; i < found; ++i) {
    GUID childId{};
    ComPtr<IKSObject> child;
    ComPtr<IDispatch> wrapper;
    ComPtr<IUnknown> asked;
    if (FAILED(hr = engine->GetAt(i, &childId))) return error.TakeOver(hr, engine.Get());
    if (FAILED(hr = section->OpenObject(childId, &child))) return error.TakeOver(hr, section);
    if (FAILED(hr = child->GetTypedObject(&wrapper))) return error.TakeOver(hr, child.Get());
    if (FAILED(hr = error.Ask(wrapper.Get(), iid, asked.ReleaseAndGetAddressOf()))) return hr;
    items->push_back(asked);
  }
  return S_OK;
}

}  // namespace edm
