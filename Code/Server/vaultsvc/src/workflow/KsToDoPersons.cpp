#include "workflow/KsToDoPersons.h"

#include "CKSError.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <algorithm>

namespace edm {

namespace {

constexpr char16_t kSeparator = u'*';

HRESULT Fail(CKSError* error, HRESULT hr) { return error ? error->Raise(hr) : hr; }

bool AcceptableName(std::u16string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c == kSeparator || c < 0x20 || c == 0x7F; });
}

HRESULT ArrayNames(SAFEARRAY* array, std::vector<std::u16string>* names) {
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) {
    return E_INVALIDARG;
  }
  for (LONG i = lower; i <= upper; ++i) {
    BSTR element = nullptr;
    HRESULT hr = SafeArrayGetElement(array, &i, &element);
    if (FAILED(hr)) return hr;
    std::u16string name(element ? element : u"");
    SysFreeString(element);
    names->push_back(std::move(name));
  }
  return S_OK;
}

}  // namespace

bool KsPersonsGiven(const VARIANT* persons) {
  return persons && persons->vt != VT_EMPTY && persons->vt != VT_ERROR;
}

HRESULT KsPersonNames(CKSError* error, const VARIANT* persons, std::vector<std::u16string>* names) {
  names->clear();
  if (!persons || (persons->vt & ~(VT_ARRAY | VT_BYREF)) != VT_BSTR) return Fail(error, E_INVALIDARG);
  HRESULT hr = S_OK;
  if (persons->vt & VT_ARRAY) {
    SAFEARRAY* array = (persons->vt & VT_BYREF) ? (persons->pparray ? *persons->pparray : nullptr) : persons->parray;
    hr = ArrayNames(array, names);
  } else {
    const BSTR name = (persons->vt & VT_BYREF) ? (persons->pbstrVal ? *persons->pbstrVal : nullptr)
                                               : persons->bstrVal;
    names->push_back(name ? name : u"");
  }
  return FAILED(hr) ? Fail(error, hr == E_OUTOFMEMORY ? hr : E_INVALIDARG) : S_OK;
}

HRESULT KsCheckToDoPersonVariant(CKSError* error, const VARIANT* persons, bool allowArray) {
  std::vector<std::u16string> names;
  HRESULT hr = KsPersonNames(error, persons, &names);
  if (FAILED(hr)) return hr;
  if (names.empty()) return Fail(error, E_INVALIDARG);
  // With arrays not allowed only the first person is kept, so only the first is looked at.
  if (!allowArray) names.resize(1);
  for (const std::u16string& name : names) {
    if (!AcceptableName(name)) return Fail(error, E_INVALIDARG);
  }
  return S_OK;
}

HRESULT KsGetFirstToDoPerson(CKSError* error, const VARIANT* persons, BSTR* name) {
  if (!name) return Fail(error, E_POINTER);
  *name = nullptr;
  std::vector<std::u16string> names;
  HRESULT hr = KsPersonNames(error, persons, &names);
  if (FAILED(hr)) return hr;
  if (names.empty() || !AcceptableName(names.front())) return Fail(error, E_INVALIDARG);
  *name = SysAllocString(names.front().c_str());
  return *name ? S_OK : Fail(error, E_OUTOFMEMORY);
}

std::u16string KsJoinPersonList(const std::vector<std::u16string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return names.front();
  std::u16string text(1, kSeparator);
  for (const std::u16string& name : names) {
    text += name;
    text += kSeparator;
  }
  return text;
}

HRESULT KsJoinToDoPersons(CKSError* error, const VARIANT* persons, BSTR* text) {
  if (!text) return Fail(error, E_POINTER);
  *text = nullptr;
  std::vector<std::u16string> names;
  HRESULT hr = KsPersonNames(error, persons, &names);
  if (FAILED(hr)) return hr;
  for (const std::u16string& name : names) {
    if (!AcceptableName(name)) return Fail(error, E_INVALIDARG);
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::u16string& a, const std::u16string& b) { return CvICompare(a, b) < 0; });
  names.erase(std::unique(names.begin(), names.end(),
                          [](const std::u16string& a, const std::u16string& b) { return CvICompare(a, b) == 0; }),
              names.end());
  *text = SysAllocString(KsJoinPersonList(names).c_str());
  return *text ? S_OK : Fail(error, E_OUTOFMEMORY);
}

std::vector<std::u16string> KsSplitPersonList(std::u16string_view text) {
  std::vector<std::u16string> names;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kSeparator, start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) names.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

HRESULT KsRemoveToDoPerson(CKSError* error, const OLECHAR* name, BSTR* list) {
  if (!list || !*list || !name) return Fail(error, E_INVALIDARG);
  std::vector<std::u16string> names = KsSplitPersonList(*list);
  std::erase_if(names, [name](const std::u16string& each) { return CvICompare(each, name) == 0; });
  if (!SysReAllocString(list, KsJoinPersonList(names).c_str())) return Fail(error, E_OUTOFMEMORY);
  return S_OK;
}

HRESULT KsSplitToDoPersons(CKSError* error, const OLECHAR* text, VARIANT* out) {
  if (!out) return Fail(error, E_POINTER);
  VariantInit(out);
  const std::vector<std::u16string> names = KsSplitPersonList(text ? text : u"");
  if (names.empty()) return S_OK;
  if (names.size() == 1) {
    out->bstrVal = SysAllocString(names.front().c_str());
    if (!out->bstrVal) return Fail(error, E_OUTOFMEMORY);
    out->vt = VT_BSTR;
    return S_OK;
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  if (!array) return Fail(error, E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
    BSTR name = SysAllocString(names[static_cast<size_t>(i)].c_str());
    HRESULT hr = name ? SafeArrayPutElement(array, &i, name) : E_OUTOFMEMORY;
    SysFreeString(name);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Fail(error, hr);
    }
  }
  out->vt = VT_ARRAY | VT_BSTR;
  out->parray = array;
  return S_OK;
}

}  // namespace edm
