#include "KsCollectionItems.h"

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
  for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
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

}  // namespace edm
