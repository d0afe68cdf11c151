#include "search/KsCollectionItems.h"

#include "CKSError.h"

#include <Com/VariantValue.h>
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
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = owner->EnumChildren(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, owner);
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &record, &fetched))) return error.TakeOver(hr, links.Get());
    if (fetched == 0) return S_OK;
    ComPtr<IKSObject> child;
    ComPtr<IDispatch> wrapper;
    ComPtr<IUnknown> asked;
    if (FAILED(hr = section->OpenObject(record.childId, &child))) return error.TakeOver(hr, section);
    if (FAILED(hr = child->GetTypedObject(&wrapper))) return error.TakeOver(hr, child.Get());
    if (FAILED(hr = error.Ask(wrapper.Get(), iid, asked.ReleaseAndGetAddressOf()))) return hr;
    items->push_back(asked);
  }
}

}  // namespace edm
