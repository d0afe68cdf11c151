// The locale facts the value conversions use: separators, date order and pictures for text, linguistic
// comparison for VarBstrCmp. Kept apart from the automation declarations (see ValueLocale.h). Pictures are
// expanded here rather than by GetDateFormatW because DATE reaches back to year 100.
#include "ValueLocale.h"

#include <Base/Locale.h>
#include <Base/WideString.h>

#include <cstdio>
#include <optional>
#include <utility>

namespace {

using cvvalue::CalendarFields;

const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void AppendNumber(std::u16string& out, int value, size_t run) {
  char buf[16];
  std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", value);
  for (const char* p = buf; *p; ++p) out += char16_t(*p);
}

void AppendAscii(std::u16string& out, const char* text) {
  for (; *text; ++text) out += char16_t(*text);
}

// One field run of a date or time picture; false when the letter is not a field.
bool AppendField(std::u16string& out, char16_t letter, size_t run, const CalendarFields& f,
                 const CvLocaleFormats& formats) {
  switch (letter) {
    case u'd': AppendNumber(out, f.day, run); return true;
    case u'M':
      if (run >= 3) AppendAscii(out, kShortMonths[f.month - 1]);
      else AppendNumber(out, f.month, run);
      return true;
    case u'y':
      if (run >= 3) AppendNumber(out, f.year, 1);
      else AppendNumber(out, f.year % 100, run);
      return true;
    case u'h': AppendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, run); return true;
    case u'H': AppendNumber(out, f.hour, run); return true;
    case u'm': AppendNumber(out, f.minute, run); return true;
    case u's': AppendNumber(out, f.second, run); return true;
    case u't': {
      const std::u16string& marker = f.hour < 12 ? formats.am : formats.pm;
      out += run == 1 ? marker.substr(0, 1) : marker;
      return true;
    }
    default: return false;
  }
}

std::u16string Expand(const std::u16string& picture, const CalendarFields& f, const CvLocaleFormats& formats) {
  std::u16string out;
  for (size_t i = 0; i < picture.size();) {
    if (picture[i] == u'\'') {
      size_t end = picture.find(u'\'', i + 1);
      out += picture.substr(i + 1, end == std::u16string::npos ? std::u16string::npos : end - i - 1);
      i = end == std::u16string::npos ? picture.size() : end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == picture[i]) ++run;
    if (!AppendField(out, picture[i], run, f, formats)) out.append(picture, i, run);
    i += run;
  }
  return out;
}

cvvalue::TextRules::Order OrderOf(const std::u16string& shortDate) {
  size_t d = shortDate.find(u'd'), m = shortDate.find(u'M'), y = shortDate.find(u'y');
  if (y < m && y < d) return cvvalue::TextRules::YMD;
  return d < m ? cvvalue::TextRules::DMY : cvvalue::TextRules::MDY;
}

}  // namespace

namespace cvvalue {

TextRules TextRulesFor(LCID lcid) {
  // A locale's facts never change: the rules last made are kept per thread, for the locale asked for (the
  // user's default, as it stands now, for the default LCIDs), since each conversion of a text asks for them.
  const bool byDefault = lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_NEUTRAL;
  const LCID key = byDefault ? GetUserDefaultLCID() : lcid;
  thread_local std::optional<std::pair<LCID, TextRules>> last;
  if (last && last->first == key) return last->second;
  CvLocaleFormats formats = CvGetLocaleFormats(lcid);
  TextRules rules;
  if (!formats.decimal.empty()) rules.decimal = formats.decimal[0];
  if (!formats.thousand.empty()) rules.thousand = formats.thousand[0];
  if (!formats.dateSeparator.empty()) rules.dateSeparator = formats.dateSeparator[0];
  if (!formats.timeSeparator.empty()) rules.timeSeparator = formats.timeSeparator[0];
  if (!formats.trueWord.empty()) rules.trueWord = formats.trueWord;
  if (!formats.falseWord.empty()) rules.falseWord = formats.falseWord;
  rules.dateOrder = OrderOf(formats.shortDate);
  last.emplace(key, rules);
  return rules;
}

std::u16string FormatDateTime(LCID lcid, const CalendarFields& fields, bool showDate, bool showTime) {
  CvLocaleFormats formats = CvGetLocaleFormats(lcid);
  std::u16string text = showDate ? Expand(formats.shortDate, fields, formats) : u"";
  if (showTime) text += (showDate ? u" " : u"") + Expand(formats.longTime, fields, formats);
  return text;
}

int CompareTexts(LCID lcid, DWORD flags, const char16_t* a, int aLength, const char16_t* b, int bLength) {
  static const char16_t kEmpty[] = u"";
  int result = CompareStringW(lcid, flags, a ? a : kEmpty, a ? aLength : 0, b ? b : kEmpty, b ? bLength : 0);
  if (result == 0)  // an LCID that names no locale, or flags it does not know: the user's locale, case flag only
    result = CompareStringW(LOCALE_USER_DEFAULT, flags & NORM_IGNORECASE, a ? a : kEmpty, a ? aLength : 0,
                            b ? b : kEmpty, b ? bLength : 0);
  return result - CSTR_EQUAL;
}

}  // namespace cvvalue
