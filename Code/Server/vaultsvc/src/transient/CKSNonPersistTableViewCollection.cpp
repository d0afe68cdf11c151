#include "CKSNonPersistTableViewCollection.h"

#include "CKSNonPersistTableViewEnum.h"
#include "edm/KsEdmErrorTable.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

namespace {

constexpr uint32_t kGrowthStep = 10;

// The value a VARIANT holds, through one level of reference.
const VARIANT& Dereferenced(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

bool IsMissing(const VARIANT& value) {
  return value.vt == VT_EMPTY || (value.vt == VT_ERROR && value.scode == DISP_E_PARAMNOTFOUND);
}

// The object an item VARIANT holds (not counted), or null when it holds none.
IUnknown* ObjectOf(const VARIANT& item) {
  switch (item.vt) {
    case VT_DISPATCH: return item.pdispVal;
    case VT_UNKNOWN: return item.punkVal;
    case VT_BYREF | VT_DISPATCH: return item.ppdispVal ? *item.ppdispVal : nullptr;
    case VT_BYREF | VT_UNKNOWN: return item.ppunkVal ? *item.ppunkVal : nullptr;
    default: return nullptr;
  }
}

bool HoldsObjectType(const VARIANT& item) {
  const VARTYPE base = item.vt & ~VT_BYREF;
  return (item.vt & VT_ARRAY) == 0 && (base == VT_DISPATCH || base == VT_UNKNOWN);
}

}  // namespace

CKSNonPersistTableViewCollection::CKSNonPersistTableViewCollection(IUnknown* module)
    : CKSObjectCounter(module), module_(module), items_(kGrowthStep) {
  SetForm(KsBaseForm::VaultServer);
  Error().SetErrorTable(KsGetEdmErrorTable());
  Error().SetInterfaceId(IID_IKSTableViewCollection);
  InitTypeInfo(IID_IKSTableViewCollection, static_cast<IKSTableViewCollection*>(this));
}

HRESULT CKSNonPersistTableViewCollection::CreateInstance(CKSError& error, IUnknown* module,
                                                         IKSTableViewCollection** out) {
  if (!out) return error.Raise(E_POINTER);
  *out = nullptr;
  auto* made = new (std::nothrow) CKSNonPersistTableViewCollection(module);
  if (!made) return error.Raise(E_OUTOFMEMORY);
  *out = static_cast<IKSTableViewCollection*>(made);
  return S_OK;
}

void* CKSNonPersistTableViewCollection::GetInterface(REFIID iid) {
  if (iid == IID_IDispatch || iid == IID_IKSTableViewCollection) return static_cast<IKSTableViewCollection*>(this);
  if (iid == IID_IUnknown || iid == IID_IKSTableViewCollectionBase || iid == IID_IKSTableViewROCollection) {
    return static_cast<IKSTableViewROCollection*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSNonPersistTableViewCollection::get_Count(LONG* count) {
  if (!count) return Error().Raise(E_POINTER);
  *count = static_cast<LONG>(items_.Count());
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::IndexOf(VARIANT index, LONG* position) {
  if (!position) return Error().Raise(E_POINTER);
  *position = -1;
  const VARIANT& key = Dereferenced(index);
  if (key.vt == VT_EMPTY) return Error().Raise(E_INVALIDARG);
  if (key.vt == VT_I4 || key.vt == (VT_BYREF | VT_I4)) {
    if (key.vt == (VT_BYREF | VT_I4) && !key.plVal) return Error().Raise(E_INVALIDARG);
    *position = key.vt == VT_I4 ? key.lVal : *key.plVal;
    return S_OK;
  }
  if (key.vt == VT_BSTR || key.vt == (VT_BYREF | VT_BSTR)) {
    const BSTR text = key.vt == VT_BSTR ? key.bstrVal : (key.pbstrVal ? *key.pbstrVal : nullptr);
    uint32_t found = CKSObjectArray::kNotFound;
    if (!items_.Find(text ? text : u"", &found)) return Error().Raise(KSOM_E_KEYNOTFOUND);
    *position = static_cast<LONG>(found);
    return S_OK;
  }
  VariantValue number;
  if (FAILED(VariantChangeType(number.Ptr(), const_cast<VARIANT*>(&key), 0, VT_I4))) {
    return Error().Raise(E_INVALIDARG);
  }
  *position = number.Get().lVal;
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::Item(VARIANT index, VARIANT* item) {
  if (!item) return Error().Raise(E_POINTER);
  VariantInit(item);
  LONG position = -1;
  HRESULT hr = IndexOf(index, &position);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> object;
  if (position < 0 || !items_.GetObjectAt(static_cast<uint32_t>(position), &object)) {
    return Error().Raise(E_INVALIDARG);
  }
  IDispatch* dispatch = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
    return Error().Raise(E_UNEXPECTED);
  }
  item->vt = VT_DISPATCH;
  item->pdispVal = dispatch;
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::get__NewEnum(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_POINTER);
  *enumerator = nullptr;
  ComPtr<IEnumVARIANT> made;
  HRESULT hr = CKSNonPersistTableViewEnum::CreateInstance(Error(), module_.Get(),
                                                          static_cast<IKSTableViewROCollection*>(this), 0, &made);
  if (FAILED(hr)) return hr;
  *enumerator = made.Detach();
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::OptionalPosition(const VARIANT& where, bool* present, LONG* position) {
  *present = false;
  *position = -1;
  const VARIANT& value = Dereferenced(where);
  if (IsMissing(value)) return S_OK;
  if (value.vt == VT_ERROR) return Error().Raise(E_INVALIDARG);
  HRESULT hr = IndexOf(value, position);
  if (hr == KSOM_E_KEYNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  // A position before the first entry names no place in the list.
  if (*position < 0) return Error().Raise(E_INVALIDARG);
  *present = true;
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::Add(VARIANT item, VARIANT /*key*/, VARIANT before, VARIANT after) {
  const VARIANT& value = Dereferenced(item);
  if (!HoldsObjectType(value)) return Error().Raise(E_INVALIDARG);
  bool hasBefore = false, hasAfter = false;
  LONG beforeAt = -1, afterAt = -1;
  HRESULT hr = OptionalPosition(before, &hasBefore, &beforeAt);
  if (SUCCEEDED(hr)) hr = OptionalPosition(after, &hasAfter, &afterAt);
  if (FAILED(hr)) return hr;
  if (hasBefore && hasAfter && beforeAt != afterAt) return Error().Raise(E_INVALIDARG);
  uint32_t at = items_.Count();
  if (hasAfter) {
    at = static_cast<uint32_t>(afterAt) + 1;
  } else if (hasBefore) {
    at = static_cast<uint32_t>(beforeAt);
  }
  hr = items_.InsertAt(at, ObjectOf(value));
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSNonPersistTableViewCollection::Remove(VARIANT index) {
  LONG position = -1;
  HRESULT hr = IndexOf(index, &position);
  if (FAILED(hr)) return hr;
  if (position >= 0) items_.RemoveAt(static_cast<uint32_t>(position));
  return S_OK;
}

HRESULT CKSNonPersistTableViewCollection::GetItemData(VARIANT, VARIANT* data) {
  if (data) VariantInit(data);
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSNonPersistTableViewCollection::SetItemData(VARIANT, VARIANT) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSNonPersistTableViewCollection::Move(VARIANT, LONG) { return Error().Raise(E_NOTIMPL); }

}  // namespace edm
