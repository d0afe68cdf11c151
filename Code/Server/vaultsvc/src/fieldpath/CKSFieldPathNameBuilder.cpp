#include "CKSFieldPathNameBuilder.h"

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <algorithm>
#include <string>

namespace edm {

namespace {

long Clamp(long value) { return std::clamp(value, 0L, CKSFieldPathNameBuilder::kMaxPartChars); }

HRESULT ScalarText(const VARIANT& value, std::u16string* text) {
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
  VariantValue converted;
  HRESULT hr = VariantChangeType(converted.Ptr(), &value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  const BSTR bstr = converted.Get().bstrVal;
  if (bstr) text->assign(bstr, SysStringLen(bstr));
  return S_OK;
}

}  // namespace

std::u16string CKSFieldPathNameBuilder::FormatPart(const Format& format, std::u16string_view value, bool followed) {
  std::u16string text(value);
  if (followed) text += format.separator;
  const size_t minChars = static_cast<size_t>(Clamp(format.minChars));
  if (text.size() < minChars) {
    const char16_t fill = format.fillCharacter.empty() ? u' ' : format.fillCharacter.front();
    text.insert(0, minChars - text.size(), fill);
  }
  const long maxChars = Clamp(format.maxChars);
  // A part holds at most kMaxPartChars characters, also without a maximum of its own.
  const size_t limit = static_cast<size_t>(maxChars > 0 ? maxChars : kMaxPartChars);
  if (text.size() > limit) text.resize(limit);
  return text;
}

void CKSFieldPathNameBuilder::Append(const Format& format, std::u16string_view value, bool followed) {
  name_ += FormatPart(format, value, followed);
}

HRESULT CKSFieldPathNameBuilder::ValueText(const VARIANT& value, std::u16string* text) {
  if (!text) return E_POINTER;
  text->clear();
  if ((value.vt & VT_ARRAY) == 0) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) return S_OK;
    return E_UNEXPECTED;
  }
  if (value.vt != (VT_ARRAY | VT_VARIANT) || !value.parray || SafeArrayGetDim(value.parray) != 1) {
    return E_UNEXPECTED;
  }
  LONG lower = 0;
  LONG upper = -1;
  HRESULT hr = SafeArrayGetLBound(value.parray, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(value.parray, 1, &upper);
  if (FAILED(hr)) return hr;
  if (upper < lower) return S_OK;  // no value at all reads as an empty one
  VariantValue first;
  hr = SafeArrayGetElement(value.parray, &lower, first.Ptr());
  if (FAILED(hr)) return hr;
  return ScalarText(first.Get(), text);
}

std::u16string CKSFieldPathNameBuilder::NumberText(long number) {
  const std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace edm
