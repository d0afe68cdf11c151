// The items of an automation collection (a table-view collection or any object with Count and Item by 1-based
// index) as one interface, in the collection's order, for the search code that reads a filter's parts.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <vector>

class CKSError;

namespace edm {

// Each item (VT_DISPATCH or VT_UNKNOWN) asked for iid into items, appended. E_INVALIDARG raised for a null
// collection; E_UNEXPECTED for an item that is no object; the collection's and items' failures taken over.
HRESULT KsCollectionItems(CKSError& error, IUnknown* collection, REFIID iid, std::vector<ComPtr<IUnknown>>* items);

template <class T>
HRESULT KsCollectionItemsAs(CKSError& error, IUnknown* collection, REFIID iid, std::vector<ComPtr<T>>* items) {
  std::vector<ComPtr<IUnknown>> raw;
  HRESULT hr = KsCollectionItems(error, collection, iid, &raw);
  if (FAILED(hr)) return hr;
  for (ComPtr<IUnknown>& item : raw) items->push_back(ComPtr<T>(static_cast<T*>(item.Get())));
  return S_OK;
}

}  // namespace edm
