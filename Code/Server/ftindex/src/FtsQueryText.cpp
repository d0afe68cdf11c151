#include "FtsQueryText.h"

#include <Base/Utf.h>

#include <unicode/uchar.h>

namespace {

// The index's columns each field kind searches.
const char* Columns(FtsField field) {
  switch (field) {
    case FtsField::kContent: return "{body}";
    case FtsField::kMemo: return "{props}";
    case FtsField::kTextAndMemo: return "{name props}";
    case FtsField::kTextAndAll: return "{name props body}";
  }
  return "{body}";
}

// A character the index's tokenizer keeps in a token: letters, numbers and private-use characters.
bool IsTokenChar(UChar32 c) {
  switch (u_charType(c)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_PRIVATE_USE_CHAR:
      return true;
    default:
      return false;
  }
}

bool HasTokenChar(const std::u16string& word) {
  for (size_t i = 0; i < word.size(); ++i) {
    UChar32 c = word[i];
    if (U16_IS_LEAD(word[i]) && i + 1 < word.size() && U16_IS_TRAIL(word[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(word[i], word[i + 1]);
      ++i;
    }
    if (IsTokenChar(c)) return true;
  }
  return false;
}

bool IsSpace(char16_t c) { return c == u'"' || u_isUWhiteSpace(c); }

// The words of a piece of text, split at white space and quotes, without those that hold no token.
std::vector<std::u16string> Words(const std::u16string& text) {
  std::vector<std::u16string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    if (end > i) {
      std::u16string word = text.substr(i, end - i);
      if (HasTokenChar(word)) words.push_back(std::move(word));
    }
    i = end;
  }
  return words;
}

// An FTS5 string: the words in double quotes, a quote inside doubled (the words never hold one; kept so that the
// quoting alone makes any text a string).
std::string Phrase(const std::vector<std::u16string>& words) {
  std::string out = "\"";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    for (char c : WideToUtf8(words[i])) {
      out += c;
      if (c == '"') out += '"';
    }
  }
  out += '"';
  return out;
}

// The phrases of a term: quoted spans are phrases, every other word is a phrase of its own.
std::vector<std::string> Phrases(const FtsTerm& term) {
  std::vector<std::string> phrases;
  if (term.flags & kFtsPhraseTerm) {
    const auto words = Words(term.text);
    if (!words.empty()) phrases.push_back(Phrase(words));
    return phrases;
  }
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i <= term.text.size(); ++i) {
    if (i < term.text.size() && term.text[i] != u'"') continue;
    const auto words = Words(term.text.substr(start, i - start));
    if (quoted) {
      if (!words.empty()) phrases.push_back(Phrase(words));
    } else {
      for (const auto& word : words) phrases.push_back(Phrase({word}));
    }
    quoted = !quoted;
    start = i + 1;
  }
  return phrases;
}

}  // namespace

std::string FtsQueryText::Term(const FtsTerm& term) {
  const auto phrases = Phrases(term);
  if (phrases.empty()) return {};
  std::string out = Columns(term.field);
  out += " : (";
  for (size_t i = 0; i < phrases.size(); ++i) {
    if (i) out += " AND ";
    out += phrases[i];
  }
  out += ')';
  return out;
}

std::string FtsQueryText::Build(const std::vector<FtsTerm>& terms) {
  std::string out;
  for (const auto& term : terms) {
    const std::string part = Term(term);
    if (part.empty()) continue;
    if (!out.empty()) out += " AND ";
    out += part;
  }
  return out;
}
