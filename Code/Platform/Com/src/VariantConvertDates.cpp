// DATE as text and back. Writing: the locale's short date (en-US M/d/yyyy) and long time (h:mm:ss tt), the time
// left out at midnight and the date when it is 1899-12-30, unless VAR_DATEVALUEONLY / VAR_TIMEVALUEONLY force
// one part. Reading, as the platform reads: a date and at most one time standing before or after it. The date is
// two or three numbers (three in the locale's order, else year first, else day and month the other way round;
// two are month and day of this year, else a month and a year) or a month name with one or two numbers, its
// parts separated by "/", "-", ",", blanks or, where the locale's dates use it, "."; English weekday names are
// ignored. The time is h:mm[:ss], h.mm[.ss] where the locale's dates do not use "." (en-US "2.5" is 02:05), or
// an hour alone, each followed by AM/PM or not. Two-digit years 00-29 fall in 2000-2029 and 30-99 in 1930-1999;
// a time alone has the date 0. The text may neither open nor end with a separator other than blanks; anything
// else (a second time, a time inside the date, four numbers) is refused.
#include <Base/Boundary.h>
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

using cvvalue::DateParts;
using cvvalue::TextRules;

struct Token {
  enum Kind { Number, Word, TimeSeparator } kind;
  int value = 0;
  int digits = 0;
  std::u16string word;  // lower case
};

const char16_t* const kMonths[] = {u"january", u"february", u"march",     u"april",   u"may",      u"june",
                                   u"july",    u"august",   u"september", u"october", u"november", u"december"};
const char16_t* const kWeekdays[] = {u"sunday",   u"monday", u"tuesday", u"wednesday",
                                     u"thursday", u"friday", u"saturday"};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; }
bool IsSeparator(char16_t c) { return c == u'/' || c == u'-' || c == u',' || IsBlank(c); }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// Numbers, words and time separators; the date separators between them are dropped. ":" always separates a
// time's parts, "." where the locale's dates do not use it (en-US "2.5" is 02:05), else it separates dates.
bool Tokenize(const char16_t* p, char16_t dateSeparator, std::vector<Token>* tokens) {
  while (*p) {
    Token t;
    t.kind = Token::Number;
    if (IsSeparator(*p) || (*p == u'.' && dateSeparator == u'.')) {
      ++p;
      continue;
    }
    if (*p == u':' || *p == u'.') {
      t.kind = Token::TimeSeparator;
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      for (; *p >= u'0' && *p <= u'9'; ++p, ++t.digits) {
        if (t.digits >= 5) return false;
        t.value = t.value * 10 + (*p - u'0');
      }
    } else if (IsLetter(*p)) {
      t.kind = Token::Word;
      for (; IsLetter(*p); ++p) t.word += Lower(*p);
    } else {
      return false;
    }
    tokens->push_back(t);
  }
  return true;
}

// 1-based index of a full name or an abbreviation of at least three letters; 0 when none matches.
int MatchName(const std::u16string& word, const char16_t* const* names, int count) {
  if (word.size() < 3) return 0;
  for (int i = 0; i < count; ++i)
    if (std::u16string_view(names[i]).substr(0, word.size()) == word) return i + 1;
  return 0;
}

bool IsMeridiem(const Token& t) { return t.kind == Token::Word && (t.word == u"am" || t.word == u"pm"); }
bool IsNumber(const std::vector<Token>& t, size_t i) { return i < t.size() && t[i].kind == Token::Number; }

struct TimeOfDay {
  bool present = false;
  int hour = 0, minute = 0, second = 0;
};

// The time starting at tokens[at], if one does: h:mm or h:mm:ss, or an hour alone before AM/PM, either followed
// by AM/PM. *end receives the index after it. False when no time starts there; a malformed one refuses the text
// through *malformed.
bool TimeAt(const std::vector<Token>& t, size_t at, TimeOfDay* time, size_t* end, bool* malformed) {
  if (!IsNumber(t, at)) return false;
  size_t i = at + 1;
  std::vector<int> parts{t[at].value};
  while (i < t.size() && t[i].kind == Token::TimeSeparator) {
    if (!IsNumber(t, i + 1) || parts.size() == 3) {
      *malformed = true;
      return false;
    }
    parts.push_back(t[i + 1].value);
    i += 2;
  }
  bool meridiem = i < t.size() && IsMeridiem(t[i]);
  if (parts.size() == 1 && !meridiem) return false;  // a number of the date
  *time = {true, parts[0], parts.size() > 1 ? parts[1] : 0, parts.size() > 2 ? parts[2] : 0};
  if (meridiem) {  // an hour past 12 keeps its value ("13:00 PM" is 13:00)
    if (time->hour == 12 && t[i].word == u"am") time->hour = 0;
    else if (time->hour < 12 && t[i].word == u"pm") time->hour += 12;
    ++i;
  }
  *end = i;
  return true;
}

// Splits the tokens into one optional time, which must stand before or after the date, and the date's tokens
// (weekday names dropped). False for a second time, a time inside the date, or a stray separator or AM/PM.
bool SplitTimeAndDate(const std::vector<Token>& tokens, TimeOfDay* time, std::vector<Token>* date) {
  std::vector<Token> t;
  for (const Token& token : tokens) {
    if (token.kind != Token::Word || !MatchName(token.word, kWeekdays, 7)) t.push_back(token);
  }
  size_t i = 0;
  bool dateStarted = false, dateEnded = false;
  while (i < t.size()) {
    size_t end = 0;
    bool malformed = false;
    TimeOfDay found;
    if (TimeAt(t, i, &found, &end, &malformed)) {
      if (time->present) return false;
      *time = found;
      dateEnded = dateStarted;
      i = end;
      continue;
    }
    if (malformed || t[i].kind == Token::TimeSeparator || IsMeridiem(t[i]) || dateEnded) return false;
    date->push_back(t[i]);
    dateStarted = true;
    ++i;
  }
  return true;
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

bool LooksLikeYear(const Token& t) { return t.digits >= 3 || t.value > 31; }

int FullYear(const Token& t) {
  if (t.digits > 2) return t.value;
  return t.value < 30 ? 2000 + t.value : 1900 + t.value;
}

// Whether year, month and day name a day of the calendar DATE covers.
bool IsCalendarDay(int year, int month, int day) {
  return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= cvvalue::DaysInMonth(year, month);
}

bool TakeDay(int year, int month, int day, DateParts* p) {
  if (!IsCalendarDay(year, month, day)) return false;
  *p = DateParts{year, month, day, 0, 0, 0, 0};
  return true;
}

// A month name with one number: the day of this year when it can be, else the year (day 1); with two: the day
// and the year, the year first when it looks like one.
bool AssembleWithMonthName(const std::vector<Token>& numbers, int month, DateParts* p) {
  if (numbers.size() == 1) {
    const Token& n = numbers[0];
    if (!LooksLikeYear(n) && TakeDay(CurrentYear(), month, n.value, p)) return true;
    return TakeDay(FullYear(n), month, 1, p);
  }
  if (numbers.size() != 2) return false;
  bool yearFirst = LooksLikeYear(numbers[0]);
  return TakeDay(FullYear(numbers[yearFirst ? 0 : 1]), month, numbers[yearFirst ? 1 : 0].value, p);
}

// Two numbers: month and day of this year in the locale's order, else in the other order, else a month and a
// year (day 1): "30 2" and "2 30" are February 1930.
bool AssembleTwo(const Token& a, const Token& b, TextRules::Order order, DateParts* p) {
  const int year = CurrentYear();
  bool dayFirst = order == TextRules::DMY;
  const Token& month = dayFirst ? b : a;
  const Token& day = dayFirst ? a : b;
  if (!LooksLikeYear(a) && !LooksLikeYear(b)) {
    if (TakeDay(year, month.value, day.value, p) || TakeDay(year, day.value, month.value, p)) return true;
  }
  return TakeDay(FullYear(b), a.value, 1, p) || TakeDay(FullYear(a), b.value, 1, p);
}

// Three numbers: in the locale's order, else year first, else with day and month the other way round.
bool AssembleThree(const std::vector<Token>& n, TextRules::Order order, DateParts* p) {
  // Positions of year, month and day per order.
  static const int kPositions[3][3] = {{2, 0, 1}, {2, 1, 0}, {0, 1, 2}};
  const TextRules::Order other = order == TextRules::DMY ? TextRules::MDY : TextRules::DMY;
  for (TextRules::Order o : {order, TextRules::YMD, other}) {
    const int* at = kPositions[o];
    if (TakeDay(FullYear(n[at[0]]), n[at[1]].value, n[at[2]].value, p)) return true;
  }
  return false;
}

bool AssembleDate(const std::vector<Token>& date, TextRules::Order order, DateParts* p) {
  std::vector<Token> numbers;
  int monthName = 0;
  for (const Token& t : date) {
    if (t.kind == Token::Number) {
      numbers.push_back(t);
    } else if (int m = MatchName(t.word, kMonths, 12); m && !monthName) {
      monthName = m;
    } else {
      return false;
    }
  }
  if (monthName) return AssembleWithMonthName(numbers, monthName, p);
  if (numbers.size() == 2) return AssembleTwo(numbers[0], numbers[1], order, p);
  return numbers.size() == 3 && AssembleThree(numbers, order, p);
}

// The text may neither open nor end with a separator other than blanks.
bool SeparatorAtAnEnd(const char16_t* text) {
  auto isMark = [](char16_t c) { return (IsSeparator(c) && !IsBlank(c)) || c == u'.' || c == u':'; };
  while (IsBlank(*text)) ++text;
  if (isMark(*text)) return true;
  const char16_t* last = nullptr;
  for (const char16_t* p = text; *p; ++p) {
    if (!IsBlank(*p)) last = p;
  }
  return last && isMark(*last);
}

bool ParseDate(const char16_t* text, const TextRules& rules, ULONG flags, DATE* out) {
  std::vector<Token> tokens, date;
  TimeOfDay time;
  if (SeparatorAtAnEnd(text) || !Tokenize(text, rules.dateSeparator, &tokens)) return false;
  if (!SplitTimeAndDate(tokens, &time, &date)) return false;
  if (date.empty() && !time.present) return false;
  DateParts p{1899, 12, 30, 0, 0, 0, 0};
  if (!date.empty() && !AssembleDate(date, rules.dateOrder, &p)) return false;
  p.hour = time.hour;
  p.minute = time.minute;
  p.second = time.second;
  DATE result;
  if (!cvvalue::PartsToDate(p, &result)) return false;
  if (flags & VAR_TIMEVALUEONLY) {
    DateParts timeOnly{1899, 12, 30, p.hour, p.minute, p.second, 0};
    cvvalue::PartsToDate(timeOnly, &result);
  } else if (flags & VAR_DATEVALUEONLY) {
    DateParts dateOnly{p.year, p.month, p.day, 0, 0, 0, 0};
    cvvalue::PartsToDate(dateOnly, &result);
  }
  *out = result;
  return true;
}

}  // namespace

extern "C" {

// *pbstrOut receives a new string owned by the caller; E_INVALIDARG for a date outside years 100..9999.
HRESULT VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  DateParts p;
  if (!cvvalue::DateToParts(dateIn, &p)) return E_INVALIDARG;
  bool dateZero = p.year == 1899 && p.month == 12 && p.day == 30;
  bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  bool showDate = (dwFlags & VAR_DATEVALUEONLY) || (!(dwFlags & VAR_TIMEVALUEONLY) && !dateZero);
  bool showTime = (dwFlags & VAR_TIMEVALUEONLY) || (!(dwFlags & VAR_DATEVALUEONLY) && !midnight);
  if (!showDate && !showTime) showTime = true;  // the date 0 at midnight reads as "12:00:00 AM"
  cvvalue::CalendarFields fields{p.year, p.month, p.day, p.hour, p.minute, p.second};
  return CvComBoundary([&] {
    *pbstrOut = cvvalue::AllocText(cvvalue::FormatDateTime(lcid, fields, showDate, showTime));
    return *pbstrOut ? S_OK : E_OUTOFMEMORY;
  });
}

// DISP_E_TYPEMISMATCH for text that is not a date or a date outside years 100..9999.
HRESULT VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut) {
  if (!pdateOut) return E_INVALIDARG;
  if (!strIn) return DISP_E_TYPEMISMATCH;
  return CvComBoundary([&] {
    return ParseDate(strIn, cvvalue::TextRulesFor(lcid), dwFlags, pdateOut) ? S_OK : DISP_E_TYPEMISMATCH;
  });
}
}
