// The environment's lists and tables of the fixed document workflow's state and action names.
#include "environment/CKSEDMEnvironment.h"

#include "edm/KsWorkflowStatusText.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <bit>
#include <iterator>

namespace edm {

namespace {

// The order a list takes its names in: Retired before Unchanged.
constexpr ULONG kListOrder[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 2048, 1024};
constexpr ULONG kUnchanged = 1024;

// Destroys a SAFEARRAY when the operation that made it fails.
struct ArrayGuard {
  SAFEARRAY* array;
  ~ArrayGuard() {
    if (array) SafeArrayDestroy(array);
  }
  SAFEARRAY* Release() {
    SAFEARRAY* kept = array;
    array = nullptr;
    return kept;
  }
};

}  // namespace

HRESULT CKSEDMEnvironment::GetWorkflowStateNames(LONG mask, VARIANT* names) {
  return BuildWorkflowTextList(false, 0, mask, names);
}

HRESULT CKSEDMEnvironment::GetWorkflowActionNames(LONG fromStatus, LONG mask, VARIANT* names) {
  return BuildWorkflowTextList(true, fromStatus, mask, names);
}

HRESULT CKSEDMEnvironment::GetWorkflowStateTable(ULONG mask, VARIANT* table) {
  return BuildWorkflowTextTable(false, 0, mask, table);
}

HRESULT CKSEDMEnvironment::GetWorkflowActionTable(ULONG fromStatus, ULONG mask, VARIANT* table) {
  return BuildWorkflowTextTable(true, fromStatus, mask, table);
}

// Every set bit of the mask has an element, so bits without a text (above 2048) leave null elements at the end.
HRESULT CKSEDMEnvironment::BuildWorkflowTextList(bool action, LONG fromStatus, LONG mask, VARIANT* names) {
  if (!names) return Error().Raise(E_INVALIDARG);
  VariantInit(names);
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  const ULONG bits = static_cast<ULONG>(mask);
  ArrayGuard guard{SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(std::popcount(bits)))};
  if (!guard.array) return Error().Raise(E_OUTOFMEMORY);
  LONG next = 0;
  for (ULONG code : kListOrder) {
    if (!(bits & code)) continue;
    BSTR text = nullptr;
    hr = KsGetWorkflowStatusText(Error(), code, !action, static_cast<ULONG>(fromStatus), &text);
    if (FAILED(hr)) return hr;
    hr = SafeArrayPutElement(guard.array, &next, text);
    SysFreeString(text);
    if (FAILED(hr)) return Error().Raise(hr);
    ++next;
  }
  names->vt = VT_ARRAY | VT_BSTR;
  names->parray = guard.Release();
  return S_OK;
}

HRESULT CKSEDMEnvironment::BuildWorkflowTextTable(bool action, ULONG fromStatus, ULONG mask, VARIANT* table) {
  if (!table || table->vt != VT_EMPTY || !mask) return Error().Raise(E_INVALIDARG);
  ULONG count = 0;
  for (ULONG code : kWorkflowStatusCodes) count += (mask & code) ? 1 : 0;
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {count, 0}};
  ArrayGuard guard{SafeArrayCreate(VT_VARIANT, 2, bounds)};
  if (!guard.array) return Error().Raise(E_OUTOFMEMORY);
  LONG column = 0;
  for (ULONG code : kWorkflowStatusCodes) {
    if (!(mask & code)) continue;
    VariantValue name;
    name.Ptr()->vt = VT_BSTR;
    HRESULT hr = S_OK;
    if (action && code == kUnchanged) {
      // Unchanged has no action: its row of an action table carries an empty name.
      name.Ptr()->bstrVal = SysAllocString(u"");
      if (!name.Ptr()->bstrVal) return Error().Raise(E_OUTOFMEMORY);
    } else {
      hr = KsGetWorkflowStatusText(Error(), code, !action, fromStatus, &name.Ptr()->bstrVal);
      if (FAILED(hr)) return hr;
    }
    VariantValue number;
    number.Ptr()->vt = VT_I4;
    number.Ptr()->lVal = static_cast<LONG>(code);
    LONG codeAt[2] = {0, column};
    LONG nameAt[2] = {1, column};
    hr = SafeArrayPutElement(guard.array, codeAt, number.Ptr());
    if (SUCCEEDED(hr)) hr = SafeArrayPutElement(guard.array, nameAt, name.Ptr());
    if (FAILED(hr)) return Error().Raise(hr);
    ++column;
  }
  table->vt = VT_ARRAY | VT_VARIANT;
  table->parray = guard.Release();
  return S_OK;
}

}  // namespace edm
