#include "versionable/KsRevisionNumbers.h"

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <climits>
#include <cstdint>

namespace edm {

namespace {

bool IsLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool LowerCaseKind(LONG kind) { return kind == 1 || kind == 5; }

// Letters that read like digits are left out when the type asks for it; the six rows are the whole table.
char16_t SkipHardToRead(const KsNumberingSettings& settings, LONG kind, char16_t c) {
  if (!settings.excludeHardToRead) return c;
  if (LowerCaseKind(kind) && c == u'L') return u'M';
  if ((kind == 2 || kind == 6) && c == u'I') return u'J';
  if ((kind == 2 || kind == 6) && c == u'O') return u'P';
  return c;
}

bool IsValidLetterField(std::u16string_view field, LONG kind) {
  if (field.empty()) return false;
  for (size_t i = 0; i < field.size(); ++i) {
    const bool digitAllowed = i > 0 && (kind == 5 || kind == 6);
    if (!IsLetter(field[i]) && !(digitAllowed && IsDigit(field[i]))) return false;
  }
  return true;
}

// Counts a decimal text up by one: "" gives "1", "9" gives "10".
std::u16string NextDecimal(std::u16string digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] < u'9') {
      ++digits[i];
      return digits;
    }
    digits[i] = u'0';
  }
  return u"1" + digits;
}

// field is upper case and valid for kind.
std::u16string NextLetters(const KsNumberingSettings& settings, LONG kind, std::u16string field) {
  if (kind == 5 || kind == 6) {
    if (field[0] < u'Z') {
      field[0] = SkipHardToRead(settings, kind, static_cast<char16_t>(field[0] + 1));
      return field;
    }
    return u"A" + NextDecimal(field.substr(1));
  }
  for (size_t i = field.size(); i-- > 0;) {
    if (field[i] < u'Z') {
      field[i] = SkipHardToRead(settings, kind, static_cast<char16_t>(field[i] + 1));
      return field;
    }
    field[i] = u'A';
  }
  return u"A" + field;
}

// A whole 32-bit number: an optional sign and decimal digits only.
bool ParseInt32(std::u16string_view text, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i == text.size()) return false;
  int64_t n = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    n = n * 10 + (text[i] - u'0');
    if (n > static_cast<int64_t>(INT_MAX) + 1) return false;
  }
  n = negative ? -n : n;
  if (n > INT_MAX || n < INT_MIN) return false;
  *value = n;
  return true;
}

std::u16string DecimalText(int64_t value) {
  const std::string narrow = std::to_string(value);
  return std::u16string(narrow.begin(), narrow.end());
}

std::u16string TrimBlanks(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  return std::u16string(text.substr(begin, end - begin));
}

}  // namespace

LONG KsLevelIndexOfDepth(LONG depth) { return depth <= 0 ? 0 : depth == 1 ? 1 : 2; }

std::u16string KsLevelInitialValue(const KsNumberingSettings& settings, LONG level, LONG kind, bool* blank) {
  if (blank) *blank = false;
  if (level >= 0 && level < 3 && settings.blankFirst[level]) {
    if (blank) *blank = true;
    return TrimBlanks(settings.blankCode);
  }
  switch (kind) {
    case 1: case 5: return u"a";
    case 2: case 6: return u"A";
    case 3: return u"1";
    case 4: return u"0";
    default: return u"";
  }
}

HRESULT KsIncrementLetterValue(const KsNumberingSettings& settings, LONG level, LONG kind,
                               const std::u16string* field, std::u16string* next) {
  bool startsBlank = false;
  std::u16string value;
  if (!field) {
    value = KsLevelInitialValue(settings, level, kind, &startsBlank);
  } else if (CvICompare(*field, settings.blankCode) != 0) {
    value = *field;
  }
  value = CvToUpper(value);
  std::u16string result;
  if (startsBlank || value.empty()) {
    result = u"A";
  } else if (IsValidLetterField(value, kind)) {
    result = NextLetters(settings, kind, value);
  } else {
    bool blank = false;
    const std::u16string first = CvToUpper(KsLevelInitialValue(settings, level, kind, &blank));
    if (blank || first.empty()) {
      result = u"A";
    } else {
      if (!IsValidLetterField(first, kind)) return E_UNEXPECTED;
      result = NextLetters(settings, kind, first);
    }
  }
  *next = LowerCaseKind(kind) ? CvToLower(result) : result;
  return S_OK;
}

HRESULT KsIncrementNumberValue(const KsNumberingSettings& settings, LONG level, LONG kind,
                               const std::u16string* field, std::u16string* next) {
  const std::u16string empty = kind == 4 ? u"0" : u"1";
  int64_t value = 0;
  if (field && ParseInt32(*field, &value)) {
    *next = DecimalText(value + 1);
    return S_OK;
  }
  if (field && field->empty()) {
    *next = empty;
    return S_OK;
  }
  bool blank = false;
  const std::u16string first = KsLevelInitialValue(settings, level, kind, &blank);
  if (blank || first.empty()) {
    *next = empty;
    return S_OK;
  }
  if (!ParseInt32(first, &value)) return DISP_E_TYPEMISMATCH;
  *next = DecimalText(value + 1);
  return S_OK;
}

LONG KsContextPathDepth(std::u16string_view path) {
  LONG depth = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'\\' && i + 1 < path.size()) ++depth;
  }
  return depth;
}

}  // namespace edm
