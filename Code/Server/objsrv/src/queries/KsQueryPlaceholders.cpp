#include "KsQueryPlaceholders.h"

#include "CKSError.h"
#include "KsPreciseTime.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view kUser = u"%CURRENTUSER%";
constexpr std::u16string_view kDateTime = u"%CURRENTDATETIME%";
constexpr std::u16string_view kRealDateTime = u"%CURRENTREALDATETIME%";
constexpr std::u16string_view kDate = u"%CURRENTDATE%";

bool BeginsWith(std::u16string_view text, std::u16string_view name) {
  return text.size() >= name.size() && CvIEquals(text.substr(0, name.size()), name);
}

// The text from its first '%' (empty when it has none).
std::u16string_view FromFirstPercent(std::u16string_view text) {
  const size_t at = text.find(u'%');
  return at == std::u16string_view::npos ? std::u16string_view() : text.substr(at);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

size_t SkipBlanks(std::u16string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

void SetDate(VariantValue& value, DATE date) {
  value.Clear();
  value.Ptr()->vt = VT_DATE;
  value.Ptr()->date = date;
}

HRESULT ReplaceUser(CKSError& error, IKSSection* section, VariantValue& value) {
  std::u16string_view text(value.Get().bstrVal, SysStringLen(value.Get().bstrVal));
  size_t at = text.find(u'%');
  if (at == std::u16string_view::npos || !BeginsWith(text.substr(at), kUser)) return S_OK;
  if (!section) return error.Raise(E_UNEXPECTED);
  BStr user;
  HRESULT hr = section->get_User(&user);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  std::u16string rebuilt;
  size_t from = 0;
  // Each replacement continues after the inserted name, which is never read again.
  while (at != std::u16string_view::npos && BeginsWith(text.substr(at), kUser)) {
    rebuilt.append(text.substr(from, at - from)).append(user.View());
    from = at + kUser.size();
    at = text.find(u'%', from);
  }
  rebuilt.append(text.substr(from));
  VariantValue replaced(rebuilt.c_str());
  if (replaced.Type() != VT_BSTR) return error.Raise(E_OUTOFMEMORY);
  value = std::move(replaced);
  return S_OK;
}

// "%CURRENTDATE%" with its optional signed day offset, read as the C library's _wtol reads digits.
HRESULT ReplaceDate(CKSError& error, std::u16string_view text, VariantValue& value, bool* replaced) {
  *replaced = false;
  size_t at = SkipBlanks(text, 0);
  if (!BeginsWith(text.substr(at), kDate)) return S_OK;
  at = SkipBlanks(text, at + kDate.size());
  OLECHAR sign = 0;
  long long days = 0;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    sign = text[at];
    at = SkipBlanks(text, at + 1);
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
      days = days * 10 + (text[at] - u'0');
      if (days > 0x7FFFFFFF) return error.Raise(E_INVALIDARG);
    }
  }
  DATE date = 0;
  const HRESULT hr = error.GetCurrentDate(sign, static_cast<LONG>(days), &date);
  if (FAILED(hr)) return hr;
  SetDate(value, date);
  *replaced = true;
  return S_OK;
}

HRESULT ReplaceOne(CKSError& error, IKSSection* section, VariantValue& value) {
  if (value.Type() != VT_BSTR || !value.Get().bstrVal) return S_OK;
  HRESULT hr = ReplaceUser(error, section, value);
  if (FAILED(hr)) return hr;
  const std::u16string_view text(value.Get().bstrVal, SysStringLen(value.Get().bstrVal));
  const std::u16string_view marked = FromFirstPercent(text);
  if (BeginsWith(marked, kDateTime)) {
    if (!section) return error.Raise(E_UNEXPECTED);
    DATE moment = 0;
    hr = section->get_MomentDate(&moment);
    if (FAILED(hr)) return error.TakeOver(hr, section);
    SetDate(value, moment);
    return S_OK;
  }
  if (BeginsWith(marked, kRealDateTime)) {
    SetDate(value, KsGetPreciseSystemDate());
    return S_OK;
  }
  bool replaced = false;
  return ReplaceDate(error, text, value, &replaced);
}

}  // namespace

HRESULT KsReplaceQueryPlaceholders(CKSError& error, IKSSection* section, std::vector<VariantValue>& values) {
  for (VariantValue& value : values) {
    const HRESULT hr = ReplaceOne(error, section, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
