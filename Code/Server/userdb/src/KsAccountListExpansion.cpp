#include "KsAccountListExpansion.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

constexpr LONG kExpansionOptions = 7;

// The array a VARIANT holds (also by reference), with its element type; null for another shape.
SAFEARRAY* ArrayOf(const VARIANT& value, VARTYPE* element) {
  if (!(value.vt & VT_ARRAY)) return nullptr;
  *element = value.vt & ~(VT_ARRAY | VT_BYREF);
  if (value.vt & VT_BYREF) return value.pparray ? *value.pparray : nullptr;
  return value.parray;
}

LONG ElementCount(SAFEARRAY* array, UINT dimension) {
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, dimension, &lower)) || FAILED(SafeArrayGetUBound(array, dimension, &upper)))
    return 0;
  return upper - lower + 1;
}

// Element at of a VARIANT or BSTR array as text.
HRESULT ElementText(SAFEARRAY* array, VARTYPE element, LONG* at, std::u16string* text) {
  VariantValue value;
  HRESULT hr = S_OK;
  if (element == VT_BSTR) {
    BStr item;
    if (FAILED(hr = SafeArrayGetElement(array, at, &item))) return hr;
    *text = std::u16string(item.View());
    return S_OK;
  }
  if (FAILED(hr = SafeArrayGetElement(array, at, value.Ptr()))) return hr;
  if (FAILED(hr = VariantChangeType(value.Ptr(), value.Ptr(), 0, VT_BSTR))) return hr;
  *text = value.Get().bstrVal ? value.Get().bstrVal : u"";
  return S_OK;
}

bool IsMissing(const VARIANT& order) {
  return order.vt == VT_EMPTY || order.vt == VT_NULL || (order.vt == VT_ERROR && order.scode == DISP_E_PARAMNOTFOUND);
}

HRESULT PutName(SAFEARRAY* names, LONG at, const std::u16string& name) {
  VariantValue value(name.c_str());
  if (value.Type() != VT_BSTR) return E_OUTOFMEMORY;
  return SafeArrayPutElement(names, &at, value.Ptr());
}

}  // namespace

HRESULT KsAccountListExpansion::Run(IICUserDB6* userDatabase, const VARIANT& accounts, VARIANT_BOOL recurse,
                                    const VARIANT& order, VARIANT* result) {
  KsAccountListExpansion expansion(userDatabase);
  VariantValue list;
  HRESULT hr = userDatabase->GetAccountList(accounts, kExpansionOptions, &list);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = expansion.CopyNames(list.Get()))) return hr;
  if (FAILED(hr = expansion.ExpandAccounts(accounts, recurse != VARIANT_FALSE))) return hr;
  if (expansion.names_.empty()) return hr;
  return expansion.Answer(order, result);
}

HRESULT KsAccountListExpansion::ExpandAccounts(const VARIANT& accounts, bool recurse) {
  VARTYPE element = VT_EMPTY;
  SAFEARRAY* array = ArrayOf(accounts, &element);
  if (!array || element != VT_VARIANT || SafeArrayGetDim(array) != 1) return S_OK;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  HRESULT hr = S_OK;
  for (LONG i = lower; i <= upper && !allAccounts_; ++i) {
    std::u16string name;
    if (FAILED(hr = ElementText(array, element, &i, &name))) return hr;
    if (FAILED(hr = ExpandName(name, recurse))) return hr;
  }
  return hr;
}

HRESULT KsAccountListExpansion::ExpandName(const std::u16string& name, bool recurse) {
  allAccounts_ = false;
  VariantValue selector;
  ComPtr<IICGroup> group;
  HRESULT hr = S_OK;
  if (name == u"*") {
    allAccounts_ = true;
  } else {
    if (FAILED(userDatabase_->GetGroup(VariantValue(name.c_str()).Get(), &group))) {
      SetErrorInfo(0, nullptr);  // a name that is no group is no failure: it is a user or unknown
      return S_FALSE;
    }
    LONG number = 0;
    if (FAILED(hr = group->get_Id(&number))) return hr;
    selector = VariantValue(number);
  }
  VariantValue list;
  if (FAILED(hr = userDatabase_->GetAccountList(selector.Get(), kExpansionOptions, &list))) return hr;
  if (FAILED(hr = CopyNames(list.Get()))) return hr;
  if (group && !allAccounts_ && recurse && expandedGroups_.insert(name).second)
    return ExpandContainedGroups(group.Get(), recurse);
  return hr;
}

HRESULT KsAccountListExpansion::ExpandContainedGroups(IICGroup* group, bool recurse) {
  ComPtr<IICGroup2> version;
  HRESULT hr = group->QueryInterface(IID_IICGroup2, reinterpret_cast<void**>(&version));
  if (FAILED(hr)) return hr;
  ComPtr<IICGroups> contained;
  if (FAILED(hr = version->get_Groups(&contained))) return hr;
  VariantValue table;
  if (FAILED(hr = contained->get_Names(&table))) return hr;
  VARTYPE element = VT_EMPTY;
  SAFEARRAY* array = ArrayOf(table.Get(), &element);
  if (!array || element != VT_VARIANT || SafeArrayGetDim(array) != 2) return hr;
  const LONG count = ElementCount(array, 2);
  for (LONG j = 0; j < count && !allAccounts_ && SUCCEEDED(hr); ++j) {
    LONG at[2] = {1, j};
    std::u16string name;
    if (FAILED(hr = ElementText(array, element, at, &name))) return hr;
    hr = ExpandName(name, recurse);
  }
  return hr;
}

HRESULT KsAccountListExpansion::CopyNames(const VARIANT& accountList) {
  if (accountList.vt == VT_EMPTY) return S_FALSE;
  if (accountList.vt != (VT_ARRAY | VT_BSTR) || SafeArrayGetDim(accountList.parray) != 2 ||
      ElementCount(accountList.parray, 1) != 4)
    return E_UNEXPECTED;
  SAFEARRAY* array = accountList.parray;
  LONG first = 0, lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &first);
  SafeArrayGetLBound(array, 2, &lower);
  SafeArrayGetUBound(array, 2, &upper);
  for (LONG j = lower; j <= upper; ++j) {
    LONG at[2] = {first, j};
    std::u16string name;
    const HRESULT hr = ElementText(array, VT_BSTR, at, &name);
    if (FAILED(hr)) return hr;
    if (held_.insert(name).second) names_.push_back(std::move(name));
  }
  return S_OK;
}

HRESULT KsAccountListExpansion::Answer(const VARIANT& order, VARIANT* result) {
  VARTYPE element = VT_EMPTY;
  SAFEARRAY* orderArray = IsMissing(order) ? nullptr : ArrayOf(order, &element);
  if (!IsMissing(order) && (!orderArray || (element != VT_VARIANT && element != VT_BSTR))) return E_INVALIDARG;
  if (orderArray && SafeArrayGetDim(orderArray) != 1) return E_UNEXPECTED;
  SAFEARRAY* names = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names_.size()));
  if (!names) return E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  if (orderArray) {
    hr = AnswerInOrder(orderArray, element, names);
  } else {
    for (LONG i = 0; i < static_cast<LONG>(names_.size()) && SUCCEEDED(hr); ++i) hr = PutName(names, i, names_[i]);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(names);
    return hr;
  }
  result->vt = VT_ARRAY | VT_VARIANT;
  result->parray = names;
  return S_OK;
}

HRESULT KsAccountListExpansion::AnswerInOrder(SAFEARRAY* order, VARTYPE element, SAFEARRAY* names) {
  const LONG count = ElementCount(order, 1);
  LONG put = 0;
  for (LONG j = 0; j < count; ++j) {
    std::u16string name;
    HRESULT hr = ElementText(order, element, &j, &name);
    if (FAILED(hr)) return hr;
    if (held_.erase(name) == 0) continue;
    if (FAILED(hr = PutName(names, put++, name))) return hr;
  }
  SAFEARRAYBOUND bound{static_cast<ULONG>(put), 0};
  return SafeArrayRedim(names, &bound);
}
