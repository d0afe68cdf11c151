#include "LocaleData.h"

#include <Base/Locale.h>
#include <Base/Utf.h>

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

using Text = std::u16string;

// ICU date pattern letters to the platform's picture letters; four-digit years throughout.
Text PictureOfRun(char16_t letter, size_t n) {
  switch (letter) {
    case u'y': case u'Y': case u'u': case u'r': return u"yyyy";
    case u'M': case u'L': return Text(n < 4 ? n : 4, u'M');
    case u'd': return n == 1 ? u"d" : u"dd";
    case u'E': case u'c': case u'e': return n >= 4 ? u"dddd" : u"ddd";
    case u'h': case u'K': return n == 1 ? u"h" : u"hh";
    case u'H': case u'k': return n == 1 ? u"H" : u"HH";
    case u'm': return n == 1 ? u"m" : u"mm";
    case u's': return n == 1 ? u"s" : u"ss";
    case u'a': case u'b': case u'B': return u"tt";
    case u'G': return u"gg";
    default: return {};  // time zones, fractions, week numbers: no platform equivalent
  }
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

Text PictureFromIcu(std::u16string_view p) {
  Text out;
  for (size_t i = 0; i < p.size();) {
    char16_t c = p[i];
    if (c == u'\'') {
      size_t end = p.find(u'\'', i + 1);
      end = end == std::u16string_view::npos ? p.size() : end + 1;
      out.append(p.substr(i, end - i));
      i = end;
    } else if (IsAsciiLetter(c)) {
      size_t n = 1;
      while (i + n < p.size() && p[i + n] == c) ++n;
      out += PictureOfRun(c, n);
      i += n;
    } else {
      out += (c == 0x202F || c == 0x00A0) ? u' ' : c;  // ICU's no-break spaces read as plain spaces
      ++i;
    }
  }
  return out;
}

// The first separator after a field of the picture that starts with one of the letters.
Text SeparatorAfter(const Text& picture, std::u16string_view letters) {
  size_t at = picture.find_first_of(letters);
  if (at == Text::npos) return {};
  size_t start = picture.find_first_not_of(picture[at], at);
  if (start == Text::npos) return {};
  size_t end = start;
  while (end < picture.size() && !IsAsciiLetter(picture[end]) && picture[end] != u'\'') ++end;
  return picture.substr(start, end - start);
}

Text IcuPattern(const std::string& locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* f = udat_open(time, date, locale.c_str(), u"UTC", -1, nullptr, 0, &status);
  if (U_FAILURE(status)) return {};
  UChar buf[256];
  int32_t n = udat_toPattern(f, false, buf, 256, &status);
  udat_close(f);
  return U_SUCCESS(status) ? PictureFromIcu(std::u16string_view(reinterpret_cast<char16_t*>(buf), n)) : Text();
}

void ReadCalendarNames(CvLocaleData& d) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* f = udat_open(UDAT_SHORT, UDAT_SHORT, d.icu.c_str(), u"UTC", -1, nullptr, 0, &status);
  if (U_FAILURE(status)) return;
  auto get = [f](UDateFormatSymbolType type, int32_t index) {
    UChar buf[64];
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = udat_getSymbols(f, type, index, buf, 64, &st);
    return U_SUCCESS(st) ? Text(reinterpret_cast<char16_t*>(buf), n) : Text();
  };
  for (int i = 0; i < 12; ++i) {
    d.months[i] = get(UDAT_MONTHS, i);
    d.shortMonths[i] = get(UDAT_SHORT_MONTHS, i);
  }
  for (int i = 0; i < 7; ++i) {
    d.days[i] = get(UDAT_WEEKDAYS, i + 1);
    d.shortDays[i] = get(UDAT_SHORT_WEEKDAYS, i + 1);
  }
  d.am = get(UDAT_AM_PMS, 0);
  d.pm = get(UDAT_AM_PMS, 1);
  udat_close(f);
}

void ReadNumberSymbols(CvLocaleData& d) {
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* f = unum_open(UNUM_DECIMAL, nullptr, 0, d.icu.c_str(), nullptr, &status);
  if (U_FAILURE(status)) return;
  auto get = [f](UNumberFormatSymbol symbol) {
    UChar buf[16];
    UErrorCode st = U_ZERO_ERROR;
    int32_t n = unum_getSymbol(f, symbol, buf, 16, &st);
    return U_SUCCESS(st) ? Text(reinterpret_cast<char16_t*>(buf), n) : Text();
  };
  d.decimal = get(UNUM_DECIMAL_SEPARATOR_SYMBOL);
  d.thousand = get(UNUM_GROUPING_SEPARATOR_SYMBOL);
  unum_close(f);
}

// The platform's three-letter language abbreviations of the common locales; others use ISO 639-2.
const char16_t* AbbreviationOf(std::u16string_view name) {
  static const std::map<std::u16string_view, const char16_t*> kTable = {
      {u"en-US", u"ENU"}, {u"en-GB", u"ENG"}, {u"en-AU", u"ENA"}, {u"en-CA", u"ENC"}, {u"en-NZ", u"ENZ"},
      {u"en-IE", u"ENI"}, {u"de-DE", u"DEU"}, {u"de-AT", u"DEA"}, {u"de-CH", u"DES"}, {u"fr-FR", u"FRA"},
      {u"fr-BE", u"FRB"}, {u"fr-CA", u"FRC"}, {u"fr-CH", u"FRS"}, {u"it-IT", u"ITA"}, {u"it-CH", u"ITS"},
      {u"es-ES", u"ESN"}, {u"es-MX", u"ESM"}, {u"pt-BR", u"PTB"}, {u"pt-PT", u"PTG"}, {u"nl-NL", u"NLD"},
      {u"nl-BE", u"NLB"}, {u"sv-SE", u"SVE"}, {u"da-DK", u"DAN"}, {u"fi-FI", u"FIN"}, {u"nb-NO", u"NOR"},
      {u"pl-PL", u"PLK"}, {u"cs-CZ", u"CSY"}, {u"sk-SK", u"SKY"}, {u"hu-HU", u"HUN"}, {u"ru-RU", u"RUS"},
      {u"uk-UA", u"UKR"}, {u"tr-TR", u"TRK"}, {u"el-GR", u"ELL"}, {u"ja-JP", u"JPN"}, {u"ko-KR", u"KOR"},
      {u"zh-CN", u"CHS"}, {u"zh-TW", u"CHT"}, {u"he-IL", u"HEB"}, {u"ar-SA", u"ARA"}, {u"th-TH", u"THA"},
      {u"sl-SI", u"SLV"}, {u"hr-HR", u"HRV"}, {u"ro-RO", u"ROM"}, {u"bg-BG", u"BGR"}, {u"et-EE", u"ETI"},
      {u"lv-LV", u"LVI"}, {u"lt-LT", u"LTH"}, {u"vi-VN", u"VIT"}, {u"ca-ES", u"CAT"}, {u"is-IS", u"ISL"},
  };
  auto it = kTable.find(name);
  return it == kTable.end() ? nullptr : it->second;
}

// The platform's legacy code pages of a language (ANSI, OEM); 0 and 1 for languages that have none.
void SetCodePages(CvLocaleData& d) {
  struct Pages {
    const char* languages;
    UINT ansi, oem;
  } static const kPages[] = {
      {" de fr it es pt nl sv da fi nb nn no is ca eu gl ga af id ms sw ", 1252, 850},
      {" cs sk pl hu hr sl ro sq bs ", 1250, 852},
      {" ru uk be bg sr mk kk ky tt mn ", 1251, 866},
      {" el ", 1253, 737}, {" tr az uz ", 1254, 857}, {" he ", 1255, 862}, {" ar fa ur ", 1256, 720},
      {" et lv lt ", 1257, 775}, {" vi ", 1258, 1258}, {" th ", 874, 874}, {" ja ", 932, 932},
      {" ko ", 949, 949},
  };
  std::string lang = " " + WideToUtf8(d.iso639) + " ";
  if (lang == " en ") {
    d.ansiCodePage = 1252;
    d.oemCodePage = d.iso3166 == u"US" ? 437 : 850;
  } else if (lang == " zh ") {
    bool traditional = d.icu.find("TW") != std::string::npos || d.icu.find("HK") != std::string::npos ||
                       d.icu.find("Hant") != std::string::npos;
    d.ansiCodePage = d.oemCodePage = traditional ? 950 : 936;
  }
  for (const auto& p : kPages) {
    if (std::string_view(p.languages).find(lang) != std::string_view::npos) {
      d.ansiCodePage = p.ansi;
      d.oemCodePage = p.oem;
    }
  }
}

// The words a language writes booleans with; English for the languages not listed.
void SetBooleanWords(CvLocaleData& d) {
  struct Words {
    const char16_t* language;
    const char16_t* trueWord;
    const char16_t* falseWord;
  } static const kWords[] = {
      {u"fr", u"Vrai", u"Faux"},       {u"de", u"Wahr", u"Falsch"},         {u"es", u"Verdadero", u"Falso"},
      {u"it", u"Vero", u"Falso"},      {u"pt", u"Verdadeiro", u"Falso"},    {u"nl", u"Waar", u"Onwaar"},
  };
  d.trueWord = u"True";
  d.falseWord = u"False";
  for (const auto& w : kWords) {
    if (d.iso639 == w.language) {
      d.trueWord = w.trueWord;
      d.falseWord = w.falseWord;
    }
  }
}

void ReadLanguageNames(CvLocaleData& d, const char* icu) {
  char buf[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  d.iso639 = Utf8ToWide(uloc_getLanguage(icu, buf, sizeof buf, &status) > 0 ? buf : "");
  status = U_ZERO_ERROR;
  d.iso3166 = Utf8ToWide(uloc_getCountry(icu, buf, sizeof buf, &status) > 0 ? buf : "");
  UChar name[128];
  status = U_ZERO_ERROR;
  int32_t n = uloc_getDisplayLanguage(icu, "en", name, 128, &status);
  d.englishLanguage = U_SUCCESS(status) ? Text(reinterpret_cast<char16_t*>(name), n) : Text();
  const char16_t* abbrev = AbbreviationOf(d.name);
  if (abbrev) {
    d.abbrevLanguage = abbrev;
  } else {
    std::string iso3 = uloc_getISO3Language(icu);
    for (char& c : iso3) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    d.abbrevLanguage = Utf8ToWide(iso3);
  }
}

void SetInvariant(CvLocaleData& d) {
  d.name.clear();
  d.shortDate = u"MM/dd/yyyy";
  d.longDate = u"dddd, dd MMMM yyyy";
  d.timeFormat = u"HH:mm:ss";
  d.decimal = u".";
  d.thousand = u",";
  d.am = u"AM";
  d.pm = u"PM";
  d.abbrevLanguage = u"IVL";
  d.iso639 = u"iv";
  d.iso3166 = u"IV";
  d.englishLanguage = u"Invariant Language";
  d.ansiCodePage = 1252;
  d.oemCodePage = 437;
}

std::unique_ptr<CvLocaleData> Build(LCID lcid) {
  auto d = std::make_unique<CvLocaleData>();
  d->lcid = lcid;
  bool invariant = lcid == LOCALE_INVARIANT;
  d->icu = invariant ? "en_US" : CvIcuLocaleOf(lcid);
  d->name = Utf8ToWide(CvBcp47Of(d->icu));
  ReadCalendarNames(*d);
  ReadLanguageNames(*d, d->icu.c_str());
  ReadNumberSymbols(*d);
  d->shortDate = IcuPattern(d->icu, UDAT_NONE, UDAT_SHORT);
  d->longDate = IcuPattern(d->icu, UDAT_NONE, UDAT_FULL);
  d->timeFormat = IcuPattern(d->icu, UDAT_MEDIUM, UDAT_NONE);
  SetCodePages(*d);
  SetBooleanWords(*d);
  if (invariant) SetInvariant(*d);
  d->dateSeparator = SeparatorAfter(d->shortDate, u"dMy");
  d->timeSeparator = SeparatorAfter(d->timeFormat, u"hH");
  return d;
}

}  // namespace

const CvLocaleData* CvLocaleDataOf(LCID locale) {
  LCID lcid = CvResolveLcid(locale);
  if (!lcid) return nullptr;
  static std::mutex mutex;
  static auto& cache = *new std::map<LCID, std::unique_ptr<CvLocaleData>>;  // never destroyed
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(lcid);
  if (it == cache.end()) it = cache.emplace(lcid, Build(lcid)).first;
  return it->second.get();
}
