#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Base/Utf.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>

#include "LocaleData.h"

#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr LCID kEnUs = 0x0409;

thread_local LCID t_threadLocale = 0;  // 0: not set, follows the user default

LCID SpecificFor(LCID neutral);

// $LANG ("de_DE.UTF-8@euro") to an LCID; en-US when unset, "C"/"POSIX" or unknown. The answer for the value of
// $LANG last met is kept per thread: every conversion of a value in the user's locale asks.
LCID LcidFromEnvironment() {
  const char* lang = std::getenv("LANG");
  if (!lang || !*lang || !std::strcmp(lang, "C") || !std::strcmp(lang, "POSIX")) return kEnUs;
  thread_local std::string lastLang;
  thread_local LCID lastId = 0;  // never 0 once answered
  if (lastId && lastLang == lang) return lastId;
  std::string name(lang);
  name = name.substr(0, name.find_first_of(".@"));
  LCID id = uloc_getLCID(name.c_str());
  if (id && SUBLANGID(LANGIDFROMLCID(id)) == SUBLANG_NEUTRAL) id = SpecificFor(id);
  lastLang = lang;
  lastId = id ? id : kEnUs;
  return lastId;
}

// A specific LCID for a language-only one (0x07 -> 0x0407), via the likely territory of the language.
LCID SpecificFor(LCID neutral) {
  char lang[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(neutral, lang, sizeof lang, &status);
  if (U_FAILURE(status)) return 0;
  char full[ULOC_FULLNAME_CAPACITY];
  uloc_addLikelySubtags(lang, full, sizeof full, &status);
  if (U_FAILURE(status)) return 0;
  char minimal[ULOC_FULLNAME_CAPACITY], country[ULOC_COUNTRY_CAPACITY];
  uloc_getLanguage(full, minimal, sizeof minimal, &status);
  uloc_getCountry(full, country, sizeof country, &status);
  std::string name = std::string(minimal) + "_" + country;
  return U_FAILURE(status) ? 0 : uloc_getLCID(name.c_str());
}

// The ICU id of an LCID as given (no default resolution); empty when ICU does not know it.
std::string IcuIdOf(LCID id) {
  char name[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(id, name, sizeof name, &status);
  if (U_FAILURE(status) || n <= 0) return {};
  return std::string(name, n);
}

}  // namespace

LCID CvResolveLcid(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_NEUTRAL) return GetUserDefaultLCID();
  if (locale == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
  if (locale == LOCALE_INVARIANT) return LOCALE_INVARIANT;
  if (SUBLANGID(LANGIDFROMLCID(locale)) == SUBLANG_NEUTRAL && locale <= 0xFFFF) {
    LCID specific = SpecificFor(locale);
    return specific ? specific : 0;
  }
  return IcuIdOf(locale).empty() ? 0 : locale;
}

std::string CvIcuLocaleOf(LCID locale) {
  LCID id = CvResolveLcid(locale);
  if (id == LOCALE_INVARIANT) return "und";
  return id ? IcuIdOf(id) : std::string();
}

LCID GetUserDefaultLCID() { return LcidFromEnvironment(); }
LCID GetSystemDefaultLCID() { return LcidFromEnvironment(); }
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(GetSystemDefaultLCID()); }
LANGID GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }

LCID GetThreadLocale() { return t_threadLocale ? t_threadLocale : GetUserDefaultLCID(); }

BOOL SetThreadLocale(LCID locale) {
  LCID id = CvResolveLcid(locale);
  if (!id) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_threadLocale = id;
  return TRUE;
}

LCID ConvertDefaultLocale(LCID locale) {
  LCID id = CvResolveLcid(locale);
  return id ? id : locale;
}

int LCIDToLocaleName(LCID locale, LPWSTR name, int size, DWORD) {
  LCID id = CvResolveLcid(locale);
  if (!id || size < 0 || (size > 0 && !name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text = id == LOCALE_INVARIANT ? u"" : Utf8ToWide(CvBcp47Of(IcuIdOf(id)));
  return CvCopyOut(text, name, size);
}

LCID LocaleNameToLCID(LPCWSTR name, DWORD) {
  if (!name) return GetUserDefaultLCID();
  if (!*name) return LOCALE_INVARIANT;
  char icu[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  std::string tag = WideToUtf8(name);
  uloc_forLanguageTag(tag.c_str(), icu, sizeof icu, nullptr, &status);
  LCID id = U_SUCCESS(status) ? uloc_getLCID(icu) : 0;
  if (!id) SetLastError(ERROR_INVALID_PARAMETER);
  return id;
}

std::string CvBcp47Of(const std::string& icuId) {
  char tag[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uloc_toLanguageTag(icuId.c_str(), tag, sizeof tag, false, &status);
  return U_FAILURE(status) ? std::string() : std::string(tag, n);
}

int CvCopyOut(const std::u16string& text, LPWSTR out, int size) {
  int needed = static_cast<int>(text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.c_str(), needed * sizeof(char16_t));
  return needed;
}

namespace {

// The text answer of a locale information type; false for a type not offered.
bool InfoText(const CvLocaleData& d, LCTYPE type, std::u16string& text) {
  switch (type) {
    case LOCALE_ILANGUAGE: text = CvFormat(u"%04x", LANGIDFROMLCID(d.lcid)); return true;
    case LOCALE_SABBREVLANGNAME: text = d.abbrevLanguage; return true;
    case LOCALE_IDEFAULTCODEPAGE: text = CvFormat(u"%u", d.oemCodePage); return true;
    case LOCALE_IDEFAULTANSICODEPAGE: text = CvFormat(u"%u", d.ansiCodePage); return true;
    case LOCALE_SDECIMAL: text = d.decimal; return true;
    case LOCALE_STHOUSAND: text = d.thousand; return true;
    case LOCALE_SDATE: text = d.dateSeparator; return true;
    case LOCALE_STIME: text = d.timeSeparator; return true;
    case LOCALE_SSHORTDATE: text = d.shortDate; return true;
    case LOCALE_SLONGDATE: text = d.longDate; return true;
    case LOCALE_STIMEFORMAT: text = d.timeFormat; return true;
    case LOCALE_S1159: text = d.am; return true;
    case LOCALE_S2359: text = d.pm; return true;
    case LOCALE_SISO639LANGNAME: text = d.iso639; return true;
    case LOCALE_SISO3166CTRYNAME: text = d.iso3166; return true;
    case LOCALE_SNAME: text = d.name; return true;
    case LOCALE_SENGLISHLANGUAGENAME: text = d.englishLanguage; return true;
    default: return false;
  }
}

// LOCALE_RETURN_NUMBER: the value as a DWORD in the first two units of the buffer.
int InfoNumber(const std::u16string& text, LCTYPE type, LPWSTR data, int size) {
  if (type != LOCALE_ILANGUAGE && type != LOCALE_IDEFAULTCODEPAGE && type != LOCALE_IDEFAULTANSICODEPAGE) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  constexpr int kUnits = sizeof(DWORD) / sizeof(WCHAR);
  if (size == 0) return kUnits;
  if (size < kUnits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD value = static_cast<DWORD>(wcstoul(text.c_str(), nullptr, type == LOCALE_ILANGUAGE ? 16 : 10));
  std::memcpy(data, &value, sizeof value);
  return kUnits;
}

}  // namespace

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  const CvLocaleData* d = CvLocaleDataOf(locale);
  if (!d || size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LCTYPE base = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  std::u16string text;
  if (!InfoText(*d, base, text)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (type & LOCALE_RETURN_NUMBER) return InfoNumber(text, base, data, size);
  return CvCopyOut(text, data, size);
}

CvLocaleFormats CvGetLocaleFormats(LCID locale) {
  const CvLocaleData* d = CvLocaleDataOf(locale);
  CvLocaleFormats f;
  f.known = d != nullptr;
  if (!d) d = CvLocaleDataOf(LOCALE_INVARIANT);
  f.decimal = d->decimal;
  f.thousand = d->thousand;
  f.shortDate = d->shortDate;
  f.longTime = d->timeFormat;
  f.dateSeparator = d->dateSeparator;
  f.timeSeparator = d->timeSeparator;
  f.am = d->am;
  f.pm = d->pm;
  f.trueWord = d->trueWord;
  f.falseWord = d->falseWord;
  return f;
}
