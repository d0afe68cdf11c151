// Many property values of one object read or written in one call. Reading runs the object's own query into a
// table view with the properties as columns; writing goes through the object's own attribute write, so every
// value passes the section's BeforeSetAttribute / AfterSetAttribute events. Values of properties that stand for
// the levels of a field-path definition place the object instead (CKSSectionFieldPath.cpp).
#include "CKSSection.h"

#include "KsObjectOwnQuery.h"
#include "KsPropertyArrays.h"
#include "KsFieldPathTree.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <Com/OleAuto.h>

namespace {

// The two columns every fetched row starts with: the row's object ID and second ID texts.
constexpr LONG kRowIdColumns = 2;

// The SAFEARRAY of a VT_ARRAY|VT_VARIANT argument, given directly or by reference; null for anything else.
SAFEARRAY* VariantArrayOf(const VARIANT& values) {
  if (values.vt == (VT_ARRAY | VT_VARIANT)) return values.parray;
  if (values.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF)) return values.pparray ? *values.pparray : nullptr;
  return nullptr;
}

// A status argument is wanted unless it is absent or the "missing parameter" marker.
bool StatusWanted(const VARIANT* status) {
  return status && !(status->vt == VT_ERROR && status->scode == DISP_E_PARAMNOTFOUND);
}

}  // namespace

HRESULT CKSSection::PropertyArraysOf(const VARIANT& properties, unsigned wants, KsPropertyArrays& arrays) {
  ComPtr<IDispatch> collection;
  HRESULT hr = VariantToObject(properties, &collection);
  if (FAILED(hr)) return hr;
  return KsCollectionToObjectArrays(&Error(), static_cast<IKSInternalSection*>(this), collection.Get(), wants, -1,
                                    arrays);
}

HRESULT CKSSection::LoadPropertyValues(IUnknown* object, VARIANT properties, LONG* result, VARIANT* values) {
  if (result) *result = -1;
  if (!object || !result || !values) return Error().Raise(E_INVALIDARG);
  VariantInit(values);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> collection;
  if (FAILED(hr = VariantToObject(properties, &collection))) return hr;
  ComPtr<IPersistKSObject> persist;
  hr = object->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist));
  if (hr == E_NOINTERFACE) return Error().Raise(E_INVALIDARG);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IKSObject> persistent;
  if (FAILED(hr = KsPersistentObjectOf(Error(), object, &persistent))) return hr;

  ComPtr<IUnknown> view;
  if (FAILED(hr = CreateTableViewCollection(1, &view))) return hr;
  ComPtr<IKSObjectQuery> own;
  if (FAILED(hr = KsObjectOwnQuery(Error(), persistent.Get(), &own))) return hr;
  hr = own->FillTableView(view.Get(), collection.Get(), -1, VARIANT_TRUE);
  if (FAILED(hr)) return Error().TakeOver(hr, own.Get());
  ComPtr<IKSTableView> rows;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableView, &rows))) return hr;
  VariantValue fetched;
  hr = rows->GetRows(0, 1, fetched.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, rows.Get());

  // The one row: an array of rows holding a VT_ARRAY|VT_VARIANT of the ID columns and the values.
  SAFEARRAY* outer = VariantArrayOf(fetched.Get());
  if (!outer || outer->cDims != 1 || outer->rgsabound[0].cElements < 1) return Error().Raise(E_UNEXPECTED);
  VARIANT& row = static_cast<VARIANT*>(outer->pvData)[0];
  SAFEARRAY* cells = VariantArrayOf(row);
  if (!cells || cells->cDims != 1 || cells->rgsabound[0].cElements < kRowIdColumns) {
    return Error().Raise(E_UNEXPECTED);
  }
  const ULONG count = cells->rgsabound[0].cElements - kRowIdColumns;
  SAFEARRAY* taken = SafeArrayCreateVector(VT_VARIANT, 0, count);
  if (!taken) return Error().Raise(E_OUTOFMEMORY);
  VARIANT* from = static_cast<VARIANT*>(cells->pvData) + kRowIdColumns;
  VARIANT* to = static_cast<VARIANT*>(taken->pvData);
  for (ULONG i = 0; i < count; ++i) {
    to[i] = from[i];  // moved: the fetched row gives its values up
    from[i].vt = VT_EMPTY;
  }
  values->vt = VT_ARRAY | VT_VARIANT;
  values->parray = taken;
  return S_OK;
}

HRESULT CKSSection::SavePropertyValues(IUnknown* object, VARIANT properties, VARIANT values, VARIANT* status) {
  return WritePropertyValues(object, properties, values, status);
}

HRESULT CKSSection::SavePropertyValuesWithOptions(IUnknown* object, VARIANT properties, VARIANT values,
                                                  LONG keepLocation, LONG allowEmptyLevels, VARIANT* status) {
  return SaveValuesAndPlace(object, properties, values, keepLocation != 0, allowEmptyLevels != 0, status);
}

HRESULT CKSSection::WritePropertyValues(IUnknown* object, const VARIANT& properties, const VARIANT& values,
                                        VARIANT* status) {
  return SaveValuesAndPlace(object, properties, values, false, false, status);
}

HRESULT CKSSection::CheckedValueArray(const VARIANT& values, SAFEARRAY** array, LONG* lower, LONG* count) {
  SAFEARRAY* given = VariantArrayOf(values);
  if (!given || SafeArrayGetDim(given) != 1) return Error().Raise(E_INVALIDARG);
  LONG upper = -1;
  HRESULT hr = S_OK;
  if (FAILED(hr = SafeArrayGetLBound(given, 1, lower)) || FAILED(hr = SafeArrayGetUBound(given, 1, &upper))) {
    return Error().Raise(hr);
  }
  *array = given;
  *count = upper - *lower + 1;
  return S_OK;
}

// Writes value i to property i, recording each property's result in the status array when the caller wants it.
// Without a status array to read them from, a failed property makes the call fail with the first failure (the
// others are still written); with one, the call answers S_FALSE and the array tells which failed. What the
// values say of the object's place is checked before anything is written.
HRESULT CKSSection::SaveValuesAndPlace(IUnknown* object, const VARIANT& properties, const VARIANT& values,
                                       bool keepLocation, bool allowEmptyLevels, VARIANT* status) {
  if (!object) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  SAFEARRAY* given = nullptr;
  LONG lower = 0, givenCount = 0;
  if (FAILED(hr = CheckedValueArray(values, &given, &lower, &givenCount))) return hr;
  KsPropertyArrays arrays;
  hr = PropertyArraysOf(properties, KsPropertyArrays::kObjects | KsPropertyArrays::kEffectivity |
                                        KsPropertyArrays::kLocation | KsPropertyArrays::kTypes, arrays);
  if (FAILED(hr)) return hr;
  const LONG count = static_cast<LONG>(arrays.Count());
  if (count != givenCount) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> persistent;
  if (FAILED(hr = KsPersistentObjectOf(Error(), object, &persistent))) return hr;
  ComPtr<IKSExtendedObject> writable;
  if (FAILED(hr = Error().Ask(persistent.Get(), IID_IKSExtendedObject, &writable))) return hr;
  FieldPathPlan plan;
  if (FAILED(hr = PlanFieldPath(arrays, given, lower, nullptr, false, allowEmptyLevels, plan))) {
    if (StatusWanted(status)) VariantClear(status);
    return hr;
  }

  std::vector<HRESULT> results(count, S_OK);
  HRESULT firstFailure = S_OK;
  // Writes value i; false when the value array itself cannot be read (hr holds the failure then).
  auto writeOne = [&](LONG i) -> bool {
    VariantValue value;
    LONG at = lower + i;
    HRESULT result = SafeArrayGetElement(given, &at, value.Ptr());
    if (FAILED(result)) {
      hr = Error().Raise(result);
      return false;
    }
    if (value.Get().vt != VT_EMPTY) {
      VARTYPE type = VT_EMPTY;
      result = Error().PropertyTypeToVarType(arrays.types[i], &type);
      if (SUCCEEDED(result)) {
        result = VariantChangeType(value.Ptr(), value.Ptr(), 0, type);
        if (FAILED(result)) Error().Raise(result);
      }
      if (SUCCEEDED(result) && value.Get().vt == VT_BSTR && !value.Get().bstrVal) value = VariantValue(u"");
    }
    if (SUCCEEDED(result)) {
      result = writable->SetAttribute(arrays.location[i], arrays.effectivity[i], arrays.paths[i].Get(), value.Get());
      if (FAILED(result)) Error().TakeOver(result, writable.Get());
    }
    results[i] = result;
    if (FAILED(result) && SUCCEEDED(firstFailure)) firstFailure = result;
    return true;
  };
  // Required levels' values first: filing the object insists on them. Then the object is placed, and only then
  // are the other values written, so that a refused placement leaves them unwritten.
  for (LONG i = 0; i < count; ++i) {
    if (arrays.paths[i].Get() && plan.ownFirst[i] && !writeOne(i)) return hr;
  }
  if (FAILED(hr = PlaceByFieldPath(persistent.Get(), plan, keepLocation))) {
    if (StatusWanted(status)) VariantClear(status);
    return hr;
  }
  for (LONG i = 0; i < count; ++i) {
    if (arrays.paths[i].Get() && !plan.placed[i] && !plan.ownFirst[i] && !writeOne(i)) return hr;
  }

  if (SUCCEEDED(firstFailure)) {
    if (StatusWanted(status)) VariantClear(status);
    return S_OK;
  }
  if (!StatusWanted(status)) return firstFailure;
  SAFEARRAY* codes = SafeArrayCreateVector(VT_VARIANT, 0, count);
  if (!codes) return Error().Raise(E_OUTOFMEMORY);
  VARIANT* elements = static_cast<VARIANT*>(codes->pvData);
  for (LONG i = 0; i < count; ++i) {
    elements[i].vt = VT_ERROR;
    elements[i].scode = results[i];
  }
  VariantClear(status);
  status->vt = VT_ARRAY | VT_VARIANT;
  status->parray = codes;
  return S_FALSE;
}
