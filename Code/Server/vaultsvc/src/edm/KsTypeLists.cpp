#include "edm/KsTypeLists.h"

#include "CKSError.h"
#include "CKSWrapperCore.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <vector>

namespace edm {

namespace {

using ListOf = HRESULT (IKSClass::*)(IDispatch**);

// The lists of a class in the order they are copied.
constexpr ListOf kLists[] = {&IKSClass::get_PropertySets, &IKSClass::get_Storages, &IKSClass::get_UIExtensions,
                             &IKSClass::get_LogicExtensions};

VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

// The ID of the vault object behind a collection item; false when it stands for none.
bool ItemId(const VARIANT& item, GUID* id) {
  if (item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) return false;
  ComPtr<IUnknown> persistent;
  if (FAILED(::KsGetPersistentObjectOf(nullptr, item.punkVal, &persistent)) || !persistent) return false;
  ComPtr<IKSObject> object;
  if (FAILED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) return false;
  return SUCCEEDED(object->GetID(id));
}

// The IDs of the vault objects a collection holds.
HRESULT ItemIds(CKSError& error, IKSTableViewCollectionBase* items, std::vector<GUID>* ids) {
  LONG count = 0;
  HRESULT hr = items->get_Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, items);
  for (LONG i = 0; i < count; ++i) {
    VariantValue index;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    VariantValue item;
    hr = items->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return error.TakeOver(hr, items);
    GUID id{};
    if (ItemId(item.Get(), &id)) ids->push_back(id);
  }
  return S_OK;
}

// *added counts the items added. With lacking only, an item whose object target holds already is left out.
HRESULT Append(CKSError& error, IDispatch* target, IDispatch* source, bool strict, LONG* added,
               bool lackingOnly = false) {
  if (!target || !source) return error.Raise(E_INVALIDARG);
  ComPtr<IKSTableViewCollectionBase> items;
  HRESULT hr = error.Ask(source, IID_IKSTableViewCollectionBase, items.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> into;
  hr = error.Ask(target, IID_IKSTableViewCollection, into.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  std::vector<GUID> held;
  if (lackingOnly) {
    ComPtr<IKSTableViewCollectionBase> present;
    hr = error.Ask(target, IID_IKSTableViewCollectionBase, present.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = ItemIds(error, present.Get(), &held);
    if (FAILED(hr)) return hr;
  }
  LONG count = 0;
  hr = items->get_Count(&count);
  if (FAILED(hr)) return error.TakeOver(hr, items.Get());
  for (LONG i = 0; i < count; ++i) {
    VariantValue index;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    VariantValue item;
    hr = items->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return error.TakeOver(hr, items.Get());
    GUID id{};
    if (lackingOnly && ItemId(item.Get(), &id) && std::find(held.begin(), held.end(), id) != held.end()) continue;
    hr = into->Add(item.Get(), Missing(), Missing(), Missing());
    if (FAILED(hr)) {
      error.TakeOver(hr, into.Get());
      return strict ? KSOM_E_ADDINGNOTALLOWED : hr;
    }
    ++*added;
  }
  return S_OK;
}

// Marks section's transaction for rollback when hr is a failure that came after a change.
HRESULT AbortIfChanged(IKSSection* section, LONG added, HRESULT hr) {
  if (FAILED(hr) && added > 0) section->Abort();
  return hr;
}

HRESULT CopyLists(CKSError& error, IKSSection* section, IKSClass* source, IKSClass* target, bool strict,
                  bool lackingOnly) {
  if (!section || !source || !target) return error.Raise(E_INVALIDARG);
  LONG added = 0;
  for (ListOf list : kLists) {
    ComPtr<IDispatch> from, to;
    HRESULT hr = (source->*list)(&from);
    if (FAILED(hr)) return AbortIfChanged(section, added, error.TakeOver(hr, source));
    hr = (target->*list)(&to);
    if (FAILED(hr)) return AbortIfChanged(section, added, error.TakeOver(hr, target));
    hr = Append(error, to.Get(), from.Get(), strict, &added, lackingOnly);
    if (FAILED(hr)) return AbortIfChanged(section, added, hr);
  }
  return S_OK;
}

}  // namespace

HRESULT KsAppendCollection(CKSError& error, IKSSection* section, IDispatch* target, IDispatch* source) {
  if (!section) return error.Raise(E_INVALIDARG);
  LONG added = 0;
  const HRESULT hr = Append(error, target, source, true, &added);
  return AbortIfChanged(section, added, hr);
}

HRESULT KsCopyTypeLists(CKSError& error, IKSSection* section, IKSClass* source, IKSClass* target, bool strict) {
  return CopyLists(error, section, source, target, strict, false);
}

HRESULT KsCompleteTypeLists(CKSError& error, IKSSection* section, IKSClass* source, IKSClass* target) {
  return CopyLists(error, section, source, target, false, true);
}

}  // namespace edm
