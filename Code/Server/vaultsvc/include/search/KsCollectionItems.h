// The items of an automation collection (a table-view collection: Count, and Item by 0-based
// position) as one interface, in the collection's order, for the search code that reads a filter's parts.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CKSError;

namespace edm {

// Each item (VT_DISPATCH or VT_UNKNOWN) asked for iid into items, appended. E_INVALIDARG raised for a null
// collection; E_UNEXPECTED for an item that is no object; the collection's and items' failures taken over.
HRESULT KsCollectionItems(CKSError& error, IUnknown* collection, REFIID iid, std::vector<ComPtr<IUnknown>>* items);

// The model objects (each object's wrapper by its class) of the children of owner over link, asked for iid, in the
// order the object layer enumerates the links; read from the links themselves, so that children linked since any collection of them was made
// are there. section: owner's section. Failures taken over.
HRESULT KsLinkedModelObjects(CKSError& error, IKSSection* section, IKSObject* owner, REFGUID link, REFIID iid,
                             std::vector<ComPtr<IUnknown>>* items);

template <class T>
HRESULT KsLinkedModelObjectsAs(CKSError& error, IKSSection* section, IKSObject* owner, REFGUID link, REFIID iid,
                               std::vector<ComPtr<T>>* items) {
  std::vector<ComPtr<IUnknown>> raw;
  HRESULT hr = KsLinkedModelObjects(error, section, owner, link, iid, &raw);
  if (FAILED(hr)) return hr;
  for (ComPtr<IUnknown>& item : raw) items->push_back(ComPtr<T>(static_cast<T*>(item.Get())));
  return S_OK;
}

template <class T>
HRESULT KsCollectionItemsAs(CKSError& error, IUnknown* collection, REFIID iid, std::vector<ComPtr<T>>* items) {
  std::vector<ComPtr<IUnknown>> raw;
  HRESULT hr = KsCollectionItems(error, collection, iid, &raw);
  if (FAILED(hr)) return hr;
  for (ComPtr<IUnknown>& item : raw) items->push_back(ComPtr<T>(static_cast<T*>(item.Get())));
  return S_OK;
}

}  // namespace edm
