// Private to the automation value files of Com: what they need from the locale service, behind a header that
// does not pull the locale declarations in next to the automation ones.
#pragma once

#include <Base/Types.h>

#include <string>

namespace cvvalue {

// Number and date text of a locale.
struct TextRules {
  char16_t decimal = u'.';
  char16_t thousand = u',';
  enum Order { MDY, DMY, YMD } dateOrder = MDY;
  char16_t dateSeparator = u'/';
  char16_t timeSeparator = u':';
  std::u16string trueWord = u"True", falseWord = u"False";  // booleans in the locale's language
};
// The locale's rules; the invariant locale's for an LCID that names no locale.
TextRules TextRulesFor(LCID lcid);

// A calendar date and time of day, as the text of a DATE shows it.
struct CalendarFields {
  int year, month, day, hour, minute, second;
};
// The locale's short date and/or long time pictures expanded for the fields, joined by a blank. Any year
// from 100 to 9999 is written.
std::u16string FormatDateTime(LCID lcid, const CalendarFields& fields, bool showDate, bool showTime);

// Linguistic comparison of two counted texts in a locale (flags as CompareStringW, NORM_IGNORECASE 1):
// negative, zero or positive.
int CompareTexts(LCID lcid, DWORD flags, const char16_t* a, int aLength, const char16_t* b, int bLength);

}  // namespace cvvalue
