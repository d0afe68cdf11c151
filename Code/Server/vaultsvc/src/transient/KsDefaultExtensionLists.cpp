#include "KsDefaultExtensionLists.h"

#include "CKSError.h"
#include "transient/CKSSectionScope.h"
#include "CKSWrapperCore.h"
#include "reference/KsDocRefQueries.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace edm {

namespace {

using Ids = std::vector<GUID>;

bool Holds(const Ids& ids, const GUID& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Writes the default through put unless get already reads exactly it.
template <class Get, class Put>
HRESULT ResetFilter(CKSError& error, IKSDocPresentationsView* view, const OLECHAR* wanted, Get get, Put put) {
  BStr current;
  HRESULT hr = (view->*get)(&current);
  if (FAILED(hr)) return error.TakeOver(hr, view);
  if (current.View() == std::u16string_view(wanted)) return S_OK;
  return error.TakeOverFailure((view->*put)(BStr(wanted).Get()), view);
}

HRESULT PartTypeIds(CKSError& error, IUnknown* module, IUnknown* section, Ids* ids) {
  ComPtr<CKSSectionScope> scope;
  HRESULT hr = CKSSectionScope::Create(error, module, section, &scope);
  if (FAILED(hr)) return hr;
  std::vector<KsDocRefTypeInfo> types;
  hr = KsReadDocRefTypes(*scope, &types);
  if (FAILED(hr)) return scope->Report(error, hr);
  for (const KsDocRefTypeInfo& type : types) {
    if (type.isPart) ids->push_back(type.typeId);
  }
  return S_OK;
}

// The ID of the persistent object an item stands for.
HRESULT ItemId(CKSError& error, const VARIANT& item, GUID* id) {
  if (item.vt != VT_DISPATCH || !item.pdispVal) return error.Raise(E_UNEXPECTED);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(error, item.pdispVal, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = error.Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf()))) return hr;
  return error.TakeOverFailure(object->GetID(id), object.Get());
}

// Drops the items that are no part-of type, from the last to the first; *kept gets the IDs of the others.
HRESULT RemoveOthers(CKSError& error, IKSTableViewCollection* types, const Ids& parts, Ids* kept) {
  LONG count = 0;
  HRESULT hr = types->get_Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, types);
  for (LONG i = count - 1; i >= 0; --i) {
    const VariantValue at(i);
    VariantValue item;
    if (FAILED(hr = types->Item(at.Get(), item.Ptr()))) return error.TakeOver(hr, types);
    GUID id{};
    if (FAILED(hr = ItemId(error, item.Get(), &id))) return hr;
    if (Holds(parts, id)) {
      kept->push_back(id);
    } else if (FAILED(hr = types->Remove(at.Get()))) {
      return error.TakeOver(hr, types);
    }
  }
  return S_OK;
}

HRESULT AddMissing(CKSError& error, IUnknown* section, IKSTableViewCollection* types, const Ids& parts,
                   const Ids& kept) {
  ComPtr<IKSSection> opener;
  HRESULT hr = error.Ask(section, IID_IKSSection, opener.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  for (const GUID& id : parts) {
    if (Holds(kept, id)) continue;
    ComPtr<IKSObject> object;
    if (FAILED(hr = opener->OpenObject(id, &object))) return error.TakeOver(hr, opener.Get());
    VariantValue wrapper;
    wrapper.Ptr()->vt = VT_DISPATCH;
    if (FAILED(hr = object->GetTypedObject(&wrapper.Ptr()->pdispVal))) return error.TakeOver(hr, object.Get());
    if (!wrapper.Get().pdispVal) return error.Raise(E_UNEXPECTED);
    hr = types->Add(wrapper.Get(), missing.Get(), missing.Get(), missing.Get());
    if (hr == KSOM_E_ADDINGNOTALLOWED) {
      error.ClearErrorInfo();
      continue;
    }
    if (FAILED(hr)) return error.TakeOver(hr, types);
  }
  return S_OK;
}

}  // namespace

HRESULT KsApplyDefaultExtensionLists(CKSError& error, IUnknown* module, IUnknown* section,
                                     IKSDocPresentationsView* view) {
  if (!section || !view) return error.Raise(E_INVALIDARG);
  HRESULT hr = ResetFilter(error, view, kKsDefaultDocumentExtensions,
                           &IKSDocPresentationsView::get_DocFileExtMatchFilter,
                           &IKSDocPresentationsView::put_DocFileExtMatchFilter);
  if (SUCCEEDED(hr)) {
    hr = ResetFilter(error, view, kKsDefaultPresentationExtensions,
                     &IKSDocPresentationsView::get_PresentationFileExtMatchFilter,
                     &IKSDocPresentationsView::put_PresentationFileExtMatchFilter);
  }
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> collection;
  if (FAILED(hr = view->get_DocRefTypes(&collection))) return error.TakeOver(hr, view);
  ComPtr<IKSTableViewCollection> types;
  if (!collection) return error.Raise(E_UNEXPECTED);
  if (FAILED(hr = error.Ask(collection.Get(), IID_IKSTableViewCollection, types.ReleaseAndGetAddressOf()))) return hr;
  Ids parts, kept;
  if (FAILED(hr = PartTypeIds(error, module, section, &parts))) return hr;
  if (FAILED(hr = RemoveOthers(error, types.Get(), parts, &kept))) return hr;
  return AddMissing(error, section, types.Get(), parts, kept);
}

}  // namespace edm
