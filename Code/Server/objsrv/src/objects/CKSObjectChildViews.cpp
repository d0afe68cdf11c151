// Child views of a persistent object: the children under a role as a table view whose rows are known by the
// children's IDs (opened on demand in the object's section) and keyed by their internal names, ordered along
// the chain under the second role when one is given (the chained children first, in chain order, then the
// others as the engine lists them).
#include "CKSObject.h"

#include "CKSTableViewCollection.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <vector>

namespace {

// The IDs of the children of links (in the engine's order, each once).
HRESULT ChildIds(CKSError& error, IEnumKSLINK* links, std::vector<GUID>& ids) {
  KSLINK batch[32];
  for (;;) {
    ULONG fetched = 0;
    HRESULT hr = links->Next(32, batch, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links);
    for (ULONG i = 0; i < fetched; ++i) {
      if (std::find(ids.begin(), ids.end(), batch[i].childId) == ids.end()) ids.push_back(batch[i].childId);
    }
    if (hr != S_OK || fetched == 0) return S_OK;
  }
}

}  // namespace

HRESULT CKSObject::GetChildrenTable(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption,
                                    IUnknown* filter, LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  if (IInternalKSObject2* main = Forward()) {
    return Error().TakeOverFailure(
        main->GetChildrenTable(role, secondRole, itemIid, linkOption, filter, fillOption, collection), main);
  }
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = EnumChildren(role, &links);
  if (FAILED(hr)) return hr;
  std::vector<GUID> ids;
  if (links) hr = ChildIds(Error(), links.Get(), ids);
  if (FAILED(hr)) return hr;

  // The chain: this object -> first -> next ... under the second role puts its members first, in its order.
  if (secondRole != GUID_NULL) {
    ComPtr<IKSObject> current(static_cast<IInternalKSObject2*>(this));
    for (size_t placed = 0; placed < ids.size(); ++placed) {
      ComPtr<IInternalKSObject2> chain;
      hr = Error().Ask(current.Get(), IID_IInternalKSObject2, &chain);
      ComPtr<IKSObject> next;
      if (SUCCEEDED(hr)) hr = chain->GetUniqueChild(secondRole, &next);
      if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
        Error().ClearErrorInfo();
        break;
      }
      if (FAILED(hr)) return Error().TakeOver(hr, chain.Get());
      GUID id{};
      hr = next->GetID(&id);
      if (FAILED(hr)) return Error().TakeOver(hr, next.Get());
      auto at = std::find(ids.begin() + static_cast<std::ptrdiff_t>(placed), ids.end(), id);
      if (at == ids.end()) break;  // the chain leaves the children: the rest keeps the engine's order
      std::rotate(ids.begin() + static_cast<std::ptrdiff_t>(placed), at, at + 1);
      current = next;
    }
  }

  CKSTableViewCollection* made = nullptr;
  hr = CKSTableViewCollection::CreateInstanceWith(Library(), GetSection(), static_cast<IInternalKSObject2*>(this),
                                                  0, 0, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IKSTableViewCollection> view;
  view.Attach(made);
  VARIANT none;
  VariantInit(&none);
  for (const GUID& id : ids) {
    ComPtr<IKSObject> child;
    hr = OpenById(id, &child);
    BStr name;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(child->GetInternalName(&name), child.Get());
    if (FAILED(hr)) return hr;
    VariantValue key(name.Get() ? name.Get() : u"");
    hr = made->AddEntry(0, GUID_NULL, 0, id, key.Get(), none);
    if (FAILED(hr)) return Error().TakeOver(hr, view.Get());
  }
  *collection = view.Detach();
  return S_OK;
}
