// DATE as text and back. Writing: the locale's short date (en-US M/d/yyyy) and long time (h:mm:ss tt), the time
// left out at midnight and the date when it is 1899-12-30, unless VAR_DATEVALUEONLY / VAR_TIMEVALUEONLY force
// one part. Reading: numbers in the locale's date order or ISO yyyy-mm-dd (day and month swapped when the
// month would be out of range), separators "/", "-", ".", ",", blanks, English month and weekday names, an
// optional time h[h]:mm[:ss] or an hour alone before AM/PM; two-digit years 00-29 fall in 2000-2029 and 30-99
// in 1930-1999; a time alone has the date 0. Where the locale's dates do not use ".", two numbers joined by
// "." are a time (en-US "2.5" is 02:05). The text may not open with a separator other than blanks.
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
  enum Kind { Number, Word, Colon, Dot } kind;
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

bool Tokenize(const char16_t* p, std::vector<Token>* tokens) {
  while (*p) {
    Token t;
    t.kind = Token::Number;
    if (IsSeparator(*p)) {
      ++p;
      continue;
    }
    if (*p == u':' || *p == u'.') {
      t.kind = *p == u':' ? Token::Colon : Token::Dot;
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

bool IsDotBetweenTwoNumbers(const std::vector<Token>& t, size_t i) {
  auto is = [&t](size_t k, Token::Kind kind) { return k < t.size() && t[k].kind == kind; };
  return i >= 1 && is(i - 1, Token::Number) && is(i + 1, Token::Number) && !(i >= 2 && is(i - 2, Token::Dot)) &&
         !is(i + 2, Token::Dot);
}

// A "." joining exactly two numbers separates hours and minutes where the locale's dates do not use "."; any
// other "." separates date parts like "/".
void ResolveDots(std::vector<Token>* tokens, char16_t dateSeparator) {
  std::vector<Token> out;
  Token colon;
  colon.kind = Token::Colon;
  for (size_t i = 0; i < tokens->size(); ++i) {
    const Token& t = (*tokens)[i];
    if (t.kind != Token::Dot) out.push_back(t);
    else if (dateSeparator != u'.' && IsDotBetweenTwoNumbers(*tokens, i)) out.push_back(colon);
  }
  *tokens = out;
}

// 1-based index of a full name or an abbreviation of at least three letters; 0 when none matches.
int MatchName(const std::u16string& word, const char16_t* const* names, int count) {
  if (word.size() < 3) return 0;
  for (int i = 0; i < count; ++i)
    if (std::u16string_view(names[i]).substr(0, word.size()) == word) return i + 1;
  return 0;
}

struct TimeOfDay {
  bool present = false;
  int hour = 0, minute = 0, second = 0;
};

// Takes h:mm[:ss] and AM/PM out of the tokens; false when they are malformed.
bool ExtractTime(std::vector<Token>* tokens, TimeOfDay* time) {
  std::vector<Token> rest;
  int meridiem = 0;  // 1 AM, 2 PM
  for (size_t i = 0; i < tokens->size(); ++i) {
    const Token& t = (*tokens)[i];
    if (t.kind == Token::Word && (t.word == u"am" || t.word == u"pm")) {
      if (meridiem) return false;
      meridiem = t.word == u"am" ? 1 : 2;
      bool hourAlone = !time->present && i > 0 && (*tokens)[i - 1].kind == Token::Number && !rest.empty();
      if (hourAlone) {  // "1 am"
        *time = {true, rest.back().value, 0, 0};
        rest.pop_back();
      }
    } else if (t.kind == Token::Colon) {
      const std::vector<Token>& all = *tokens;
      if (time->present || rest.empty() || rest.back().kind != Token::Number) return false;
      if (i + 1 >= all.size() || all[i + 1].kind != Token::Number) return false;
      *time = {true, rest.back().value, all[i + 1].value, 0};
      rest.pop_back();
      i += 1;
      if (i + 1 < all.size() && all[i + 1].kind == Token::Colon) {
        if (i + 2 >= all.size() || all[i + 2].kind != Token::Number) return false;
        time->second = all[i + 2].value;
        i += 2;
      }
    } else {
      rest.push_back(t);
    }
  }
  if (meridiem) {  // an hour past 12 keeps its value ("13:00 PM" is 13:00)
    if (!time->present) return false;
    if (time->hour == 12 && meridiem == 1) time->hour = 0;
    else if (time->hour < 12 && meridiem == 2) time->hour += 12;
  }
  *tokens = rest;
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

// Year, month and day from the numbers in the locale's order (and a month name, when given).
bool AssembleInOrder(const std::vector<Token>& numbers, int monthName, TextRules::Order order, DateParts* p) {
  size_t n = numbers.size();
  if (monthName) {
    p->month = monthName;
    if (n == 1) {
      bool year = LooksLikeYear(numbers[0]);
      p->year = year ? FullYear(numbers[0]) : CurrentYear();
      p->day = year ? 1 : numbers[0].value;
      return true;
    }
    if (n != 2) return false;
    bool yearFirst = LooksLikeYear(numbers[0]);
    p->day = numbers[yearFirst ? 1 : 0].value;
    p->year = FullYear(numbers[yearFirst ? 0 : 1]);
    return true;
  }
  if (n == 3) {
    if (LooksLikeYear(numbers[0])) order = TextRules::YMD;  // ISO yyyy-mm-dd in any locale
    static const int kPositions[3][3] = {{2, 0, 1}, {2, 1, 0}, {0, 1, 2}};  // year, month, day per order
    const int* at = kPositions[order];
    *p = DateParts{FullYear(numbers[at[0]]), numbers[at[1]].value, numbers[at[2]].value, 0, 0, 0, 0};
    return true;
  }
  if (n != 2) return false;
  if (LooksLikeYear(numbers[1]) || LooksLikeYear(numbers[0])) {
    bool yearFirst = LooksLikeYear(numbers[0]);
    *p = DateParts{FullYear(numbers[yearFirst ? 0 : 1]), numbers[yearFirst ? 1 : 0].value, 1, 0, 0, 0, 0};
    return true;
  }
  bool dayFirst = order == TextRules::DMY;
  *p = DateParts{CurrentYear(), numbers[dayFirst ? 1 : 0].value, numbers[dayFirst ? 0 : 1].value, 0, 0, 0, 0};
  return true;
}

// As AssembleInOrder; a month out of range changes places with a day that can be a month ("13-1-1970").
bool AssembleDate(const std::vector<Token>& numbers, int monthName, TextRules::Order order, DateParts* p) {
  if (!AssembleInOrder(numbers, monthName, order, p)) return false;
  if (p->month > 12 && p->day >= 1 && p->day <= 12) std::swap(p->month, p->day);
  return true;
}

bool OpensWithSeparator(const char16_t* text) {
  while (IsBlank(*text)) ++text;
  return IsSeparator(*text) || *text == u'.' || *text == u':';
}

bool ParseDate(const char16_t* text, const TextRules& rules, ULONG flags, DATE* out) {
  std::vector<Token> tokens;
  TimeOfDay time;
  if (OpensWithSeparator(text) || !Tokenize(text, &tokens)) return false;
  ResolveDots(&tokens, rules.dateSeparator);
  if (!ExtractTime(&tokens, &time)) return false;
  std::vector<Token> numbers;
  int monthName = 0;
  for (const Token& t : tokens) {
    if (t.kind == Token::Number) {
      numbers.push_back(t);
    } else if (int m = MatchName(t.word, kMonths, 12)) {
      if (monthName) return false;
      monthName = m;
    } else if (!MatchName(t.word, kWeekdays, 7)) {
      return false;
    }
  }
  bool hasDate = monthName || !numbers.empty();
  if (!hasDate && !time.present) return false;
  DateParts p{1899, 12, 30, 0, 0, 0, 0};
  if (hasDate && !AssembleDate(numbers, monthName, rules.dateOrder, &p)) return false;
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
