#include "search/KsContextPlaceholders.h"

#include "CKSError.h"
#include "edm/KsEdmStrings.h"
#include "edm/KsSearchNames.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

namespace edm {

namespace {

std::u16string_view Name(UINT id) {
  BSTR text = KsLoadStringCached(id);
  return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}

std::u16string_view TextOf(const VARIANT& value) {
  return value.bstrVal ? std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)) : std::u16string_view();
}

bool AnyHolds(std::u16string_view placeholder, size_t count, const VARIANT* values) {
  for (size_t i = 0; i < count; ++i) {
    size_t found = 0;
    if (values[i].vt == VT_BSTR) KsReplacePlaceholder(TextOf(values[i]), placeholder, {}, &found);
    if (found) return true;
  }
  return false;
}

using TextSource = HRESULT (KsContextTexts::*)(CKSError&, std::u16string*);

HRESULT ExpandOne(CKSError& error, KsContextTexts* texts, TextSource source, UINT placeholderId, size_t count,
                  VARIANT* values) {
  const std::u16string_view placeholder = Name(placeholderId);
  if (placeholder.empty() || !AnyHolds(placeholder, count, values)) return S_OK;
  if (!texts) return error.Raise(E_NOTIMPL);
  std::u16string replacement;
  HRESULT hr = (texts->*source)(error, &replacement);
  if (FAILED(hr)) return hr;
  return KsReplacePlaceholderInValues(error, placeholder, replacement, count, values);
}

}  // namespace

std::u16string KsReplacePlaceholder(std::u16string_view text, std::u16string_view placeholder,
                                    std::u16string_view replacement, size_t* count) {
  if (count) *count = 0;
  if (placeholder.empty()) return std::u16string(text);
  std::u16string result;
  size_t from = 0;
  for (size_t at = text.find(placeholder.front()); at != std::u16string_view::npos;
       at = text.find(placeholder.front(), at)) {
    if (at + placeholder.size() <= text.size() && CvIEquals(text.substr(at, placeholder.size()), placeholder)) {
      result.append(text.substr(from, at - from)).append(replacement);
      from = at += placeholder.size();
      if (count) ++*count;
    } else {
      ++at;
    }
  }
  return result.append(text.substr(from));
}

HRESULT KsReplacePlaceholderInValues(CKSError& error, std::u16string_view placeholder,
                                     std::u16string_view replacement, size_t count, VARIANT* values) {
  for (size_t i = 0; i < count; ++i) {
    if (values[i].vt != VT_BSTR) continue;
    size_t found = 0;
    const std::u16string replaced = KsReplacePlaceholder(TextOf(values[i]), placeholder, replacement, &found);
    if (!found) continue;
    BSTR text = SysAllocStringLen(replaced.data(), static_cast<UINT>(replaced.size()));
    if (!text) return error.Raise(E_OUTOFMEMORY);
    SysFreeString(values[i].bstrVal);
    values[i].bstrVal = text;
  }
  return S_OK;
}

HRESULT KsExpandContextPlaceholders(CKSError& error, KsContextTexts* texts, size_t count, VARIANT* values) {
  HRESULT hr = ExpandOne(error, texts, &KsContextTexts::WorkAreaName, kIdsCurrentWorkArea, count, values);
  if (SUCCEEDED(hr)) {
    hr = ExpandOne(error, texts, &KsContextTexts::RepositoryContextPath, kIdsCurrentRepositoryPath, count, values);
  }
  if (SUCCEEDED(hr)) {
    hr = ExpandOne(error, texts, &KsContextTexts::WorkPackageContextPath, kIdsCurrentWorkPackagePath, count, values);
  }
  return hr;
}

}  // namespace edm
