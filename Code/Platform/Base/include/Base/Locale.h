// Locales: LCIDs mapped to ICU locales, the user/system/thread defaults, locale information and date and
// time formatting with the platform's pictures ("M/d/yyyy", "h:mm:ss tt").
//
// The user default comes from $LANG (language and territory; "C", "POSIX" or unset give en-US); the system
// default likewise. LOCALE_USER_DEFAULT (0x400), LOCALE_SYSTEM_DEFAULT (0x800) and a language-only LCID
// resolve to a specific locale; LOCALE_INVARIANT (0x7F) has fixed English formats.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>

CV_BEGIN_EXPORTS

using LCTYPE = DWORD;

constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x00000001;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x00000003;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x0000000B;  // OEM code page
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_SDATE = 0x0000001D;  // date separator
constexpr LCTYPE LOCALE_STIME = 0x0000001E;  // time separator
constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x00000020;
constexpr LCTYPE LOCALE_S1159 = 0x00000028;  // AM designator
constexpr LCTYPE LOCALE_S2359 = 0x00000029;  // PM designator
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x00000059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x0000005A;
constexpr LCTYPE LOCALE_SNAME = 0x0000005C;
constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x00001001;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x00001003;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;

constexpr DWORD DATE_SHORTDATE = 0x00000001;
constexpr DWORD DATE_LONGDATE = 0x00000002;
constexpr DWORD TIME_NOMINUTESORSECONDS = 0x00000001;
constexpr DWORD TIME_NOSECONDS = 0x00000002;
constexpr DWORD TIME_NOTIMEMARKER = 0x00000004;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x00000008;
constexpr int LOCALE_NAME_MAX_LENGTH = 85;

extern "C" {
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();
// The calling thread's locale; the user default until SetThreadLocale (FALSE with ERROR_INVALID_PARAMETER
// for an LCID that names no locale).
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);
// LOCALE_USER_DEFAULT / LOCALE_SYSTEM_DEFAULT / LOCALE_NEUTRAL and language-only LCIDs to a specific LCID;
// others unchanged.
LCID ConvertDefaultLocale(LCID locale);
// "en-US" style names. LCIDToLocaleName returns the characters written with the NUL (0 with
// ERROR_INVALID_PARAMETER / ERROR_INSUFFICIENT_BUFFER); size 0 asks for the size. LocaleNameToLCID gives 0
// with ERROR_INVALID_PARAMETER for an unknown name; null means the user default.
int LCIDToLocaleName(LCID locale, LPWSTR name, int size, DWORD flags);
LCID LocaleNameToLCID(LPCWSTR name, DWORD flags);

// Characters written including the NUL, or with size 0 the size needed; 0 with ERROR_INVALID_PARAMETER
// (unknown LCID), ERROR_INVALID_FLAGS (unknown type) or ERROR_INSUFFICIENT_BUFFER. With LOCALE_RETURN_NUMBER
// a numeric value is written as a DWORD into the buffer (size in characters: 2) and 2 returned.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
// Formats a date / time with a picture (null: the locale's short or long date / time format). A null time
// means the current local time. Characters written including the NUL, or the size needed when size is 0;
// 0 with ERROR_INVALID_PARAMETER (bad field in the time, unknown locale) or ERROR_INSUFFICIENT_BUFFER.
// Date pictures: d dd ddd dddd M MM MMM MMMM y yy yyyy g gg, '...' literal; time pictures: h hh H HH m mm s
// ss t tt, '...' literal.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);
}

// The number and date conventions of a locale, for conversions between text and numbers or dates.
struct CvLocaleFormats {
  std::u16string decimal;    // "."
  std::u16string thousand;   // ","
  std::u16string shortDate;  // "M/d/yyyy"
  std::u16string longTime;   // "h:mm:ss tt"
  std::u16string dateSeparator;
  std::u16string timeSeparator;
  std::u16string am;
  std::u16string pm;
  std::u16string trueWord;   // "True"
  std::u16string falseWord;  // "False"
  bool known = false;  // false: the LCID names no locale and the fields hold the invariant conventions
};
CvLocaleFormats CvGetLocaleFormats(LCID locale);

// The ICU locale id ("en_US") of an LCID after resolving defaults; empty when the LCID names no locale.
// LOCALE_INVARIANT gives "und", ICU's root locale (linguistic order, no national tailoring).
std::string CvIcuLocaleOf(LCID locale);

CV_END_EXPORTS
