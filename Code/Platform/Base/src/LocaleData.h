// Private to the locale sources: LCID resolution and the output convention shared by the locale functions.
#pragma once

#include <Base/Types.h>

#include <string>

// A specific LCID for defaults and language-only LCIDs; LOCALE_INVARIANT stays; 0 when it names no locale.
LCID CvResolveLcid(LCID locale);
// "en-US" for "en_US".
std::string CvBcp47Of(const std::string& icuId);
// Writes text and its NUL to out when size allows: the count with the NUL, size 0 gives the count needed,
// too small gives 0 with ERROR_INSUFFICIENT_BUFFER.
int CvCopyOut(const std::u16string& text, LPWSTR out, int size);

// What the locale functions answer for one locale, read from ICU once and kept for the process
// (read-only once built, so shared by all threads).
struct CvLocaleData {
  LCID lcid = 0;
  std::string icu;       // "en_US"
  std::u16string name;   // "en-US"; empty for the invariant locale
  std::u16string shortDate, longDate, timeFormat;  // platform pictures
  std::u16string decimal, thousand, dateSeparator, timeSeparator, am, pm;
  std::u16string months[12], shortMonths[12], days[7], shortDays[7];  // days from Sunday
  std::u16string abbrevLanguage, iso639, iso3166, englishLanguage;
  std::u16string trueWord, falseWord;  // "True"/"False" in the language, for booleans written as text
  UINT ansiCodePage = 0, oemCodePage = 1;
};

// The data of an LCID after resolving defaults, or null when it names no locale.
const CvLocaleData* CvLocaleDataOf(LCID locale);
