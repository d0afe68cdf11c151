#include "edm/KsDynamicPlaceholders.h"

#include "CKSError.h"
#include "edm/KsTextRules.h"

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <string_view>

namespace edm {

namespace {

constexpr long long kMaxDays = 0x7FFFFFFF;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

size_t SkipBlanks(std::u16string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The section the placeholder needs, asked for its client face.
HRESULT SectionOf(CKSError& error, IUnknown* section, IKSSection** ksSection) {
  *ksSection = nullptr;
  if (!section) return error.Raise(E_UNEXPECTED);
  return error.Ask(section, IID_IKSSection, ksSection);
}

// The text with every user placeholder replaced by user; the text between them is kept as it is.
HRESULT ReplaceUser(CKSError& error, IUnknown* section, std::u16string_view text, std::u16string* replaced) {
  ComPtr<IKSSection> ksSection;
  HRESULT hr = SectionOf(error, section, &ksSection);
  if (FAILED(hr)) return hr;
  BStr user;
  hr = ksSection->get_User(&user);
  if (FAILED(hr)) return error.TakeOver(hr, ksSection.Get());
  size_t at = 0;
  size_t length = 0;
  KsDynamicPlaceholder found = KsFindDynamicPlaceholder(text, &at, &length);
  while (found != KsDynamicPlaceholder::None) {
    replaced->append(text.substr(0, at));
    if (found == KsDynamicPlaceholder::User) {
      replaced->append(user.View());
    } else {
      replaced->append(text.substr(at, length));  // another placeholder stays text here
    }
    text.remove_prefix(at + length);
    found = KsFindDynamicPlaceholder(text, &at, &length);
  }
  replaced->append(text);
  return S_OK;
}

// The day count after "%CURRENTDATE%" (the text after the placeholder): sign 0 and 0 days when none follows.
HRESULT ReadDayOffset(CKSError& error, std::u16string_view rest, OLECHAR* sign, LONG* days) {
  *sign = 0;
  *days = 0;
  size_t at = SkipBlanks(rest, 0);
  if (at >= rest.size() || (rest[at] != u'+' && rest[at] != u'-')) return S_OK;
  *sign = rest[at];
  long long count = 0;
  for (at = SkipBlanks(rest, at + 1); at < rest.size() && rest[at] >= u'0' && rest[at] <= u'9'; ++at) {
    count = count * 10 + (rest[at] - u'0');
    if (count > kMaxDays) return error.Raise(E_INVALIDARG);
  }
  *days = static_cast<LONG>(count);
  return S_OK;
}

HRESULT ReadDate(CKSError& error, IUnknown* section, KsDynamicPlaceholder kind, std::u16string_view rest,
                 DATE* date) {
  if (kind == KsDynamicPlaceholder::RealDateTime) {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    return CvFileTimeToDate(now, date) ? S_OK : error.Raise(E_UNEXPECTED);
  }
  if (kind == KsDynamicPlaceholder::DateTime) {
    ComPtr<IKSSection> ksSection;
    HRESULT hr = SectionOf(error, section, &ksSection);
    if (FAILED(hr)) return hr;
    hr = ksSection->get_MomentDate(date);
    return FAILED(hr) ? error.TakeOver(hr, ksSection.Get()) : hr;
  }
  OLECHAR sign = 0;
  LONG days = 0;
  HRESULT hr = ReadDayOffset(error, rest, &sign, &days);
  if (FAILED(hr)) return hr;
  return error.GetCurrentDate(sign, days, date);
}

HRESULT Expand(CKSError& error, IUnknown* section, VARIANT* value) {
  if (!value) return error.Raise(E_POINTER);
  if (value->vt != VT_BSTR || !value->bstrVal) return S_OK;
  const std::u16string_view text(value->bstrVal, SysStringLen(value->bstrVal));
  size_t at = 0;
  size_t length = 0;
  const KsDynamicPlaceholder kind = KsFindDynamicPlaceholder(text, &at, &length);
  if (kind == KsDynamicPlaceholder::None) return S_OK;
  if (kind == KsDynamicPlaceholder::User) {
    std::u16string replaced;
    HRESULT hr = ReplaceUser(error, section, text, &replaced);
    if (FAILED(hr)) return hr;
    BSTR result = SysAllocStringLen(replaced.data(), static_cast<UINT>(replaced.size()));
    if (!result) return error.Raise(E_OUTOFMEMORY);
    SysFreeString(value->bstrVal);
    value->bstrVal = result;
    return S_OK;
  }
  DATE date = 0;
  HRESULT hr = ReadDate(error, section, kind, text.substr(at + length), &date);
  if (FAILED(hr)) return hr;
  VariantClear(value);
  value->vt = VT_DATE;
  value->date = date;
  return S_OK;
}

}  // namespace

HRESULT KsExpandDynamicPlaceholders(CKSError* error, IUnknown* section, VARIANT* value) {
  if (error) return Expand(*error, section, value);
  CKSError bare;  // reports nowhere: the caller only gets the result
  return Expand(bare, section, value);
}

}  // namespace edm
