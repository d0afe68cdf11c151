#include "Lexer.h"

#include "SyntaxError.h"

#include <Com/OleAuto.h>

#include <cmath>
#include <cstdlib>

namespace {

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsNameChar(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0 || c == u'\f' || c == u'\v'; }
bool IsLineEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }
char Fold(char16_t c) { return static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c); }

// Date literals are written in the invariant (US) order whatever the locale.
constexpr LCID kLiteralLocale = 0x0409;

}  // namespace

void Lexer::Advance() {
  if (pos_ >= src_.size()) return;
  char16_t c = src_[pos_++];
  if (c == u'\r' && Peek() == u'\n') {
    ++pos_;
  }
  if (IsLineEnd(c)) {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
}

void Lexer::Fail(LONG number, const char16_t* description) const {
  throw SyntaxError{number, description, tokenLine_, tokenColumn_};
}

void Lexer::SkipSpaceAndContinuations() {
  for (;;) {
    while (IsBlank(Peek())) Advance();
    // " _" at the end of a line joins it with the next.
    if (Peek() == u'_') {
      size_t k = 1;
      while (IsBlank(Peek(k))) ++k;
      if (IsLineEnd(Peek(k)) || pos_ + k >= src_.size()) {
        for (size_t i = 0; i <= k && pos_ < src_.size(); ++i) Advance();
        continue;
      }
    }
    return;
  }
}

bool Lexer::AtComment() const {
  if (Peek() == u'\'') return true;
  if (Fold(Peek()) == 'r' && Fold(Peek(1)) == 'e' && Fold(Peek(2)) == 'm') {
    char16_t after = Peek(3);
    return after == 0 || IsBlank(after) || IsLineEnd(after) || after == u':';
  }
  return false;
}

void Lexer::SkipToLineEnd() {
  while (pos_ < src_.size() && !IsLineEnd(Peek())) Advance();
}

void Lexer::Push(Token&& token) {
  token.line = tokenLine_;
  token.column = tokenColumn_;
  out_.push_back(std::move(token));
}

std::vector<Token> Lexer::Tokenize() {
  for (;;) {
    SkipSpaceAndContinuations();
    tokenLine_ = line_;
    tokenColumn_ = column_;
    if (pos_ >= src_.size()) break;
    char16_t c = Peek();
    if (AtComment()) {
      SkipToLineEnd();
    } else if (IsLineEnd(c) || c == u':') {
      Advance();
      // Runs of separators make one; it remembers a line end, which ends a one-line If.
      const char* kind = c == u':' ? ":" : "\n";
      if (out_.empty() || out_.back().kind != TokenKind::EndOfStatement) {
        Token t(TokenKind::EndOfStatement);
        t.text = kind;
        Push(std::move(t));
      } else if (c != u':') {
        out_.back().text = kind;
      }
    } else if (IsLetter(c)) {
      LexName();
    } else if (c == u'[') {
      // [name with anything but brackets]
      Advance();
      Token t(TokenKind::Name);
      while (pos_ < src_.size() && Peek() != u']' && !IsLineEnd(Peek())) {
        t.spelling.push_back(Peek());
        t.text.push_back(Peek() < 0x80 ? Fold(Peek()) : '?');
        Advance();
      }
      if (Peek() != u']') Fail(1010, u"Expected identifier");
      Advance();
      Push(std::move(t));
    } else if (IsDigit(c) || (c == u'.' && IsDigit(Peek(1)))) {
      LexNumber();
    } else if (c == u'&' && (Fold(Peek(1)) == 'h' || Fold(Peek(1)) == 'o')) {
      LexPrefixedInteger();
    } else if (c == u'"') {
      LexString();
    } else if (c == u'#') {
      LexDate();
    } else {
      LexOperator();
    }
  }
  tokenLine_ = line_;
  tokenColumn_ = column_;
  Token last(TokenKind::EndOfStatement);
  last.text = "\n";
  Push(std::move(last));
  Push(Token(TokenKind::End));
  return std::move(out_);
}

void Lexer::LexName() {
  Token t(TokenKind::Name);
  while (IsNameChar(Peek())) {
    t.spelling.push_back(Peek());
    t.text.push_back(Fold(Peek()));
    Advance();
  }
  Push(std::move(t));
}

void Lexer::LexNumber() {
  std::string digits;
  bool isFloat = false;
  while (IsDigit(Peek())) {
    digits.push_back(static_cast<char>(Peek()));
    Advance();
  }
  if (Peek() == u'.' && IsDigit(Peek(1))) {
    isFloat = true;
    digits.push_back('.');
    Advance();
    while (IsDigit(Peek())) {
      digits.push_back(static_cast<char>(Peek()));
      Advance();
    }
  }
  if (Fold(Peek()) == 'e' && (IsDigit(Peek(1)) || ((Peek(1) == u'+' || Peek(1) == u'-') && IsDigit(Peek(2))))) {
    isFloat = true;
    digits.push_back('e');
    Advance();
    if (Peek() == u'+' || Peek() == u'-') {
      digits.push_back(static_cast<char>(Peek()));
      Advance();
    }
    while (IsDigit(Peek())) {
      digits.push_back(static_cast<char>(Peek()));
      Advance();
    }
  }
  if (IsLetter(Peek())) Fail(1025, u"Expected end of statement");
  Token t;
  double value = std::strtod(digits.c_str(), nullptr);
  if (!std::isfinite(value)) Fail(1002, u"Syntax error");
  if (!isFloat && value <= 2147483647.0) {
    t.kind = TokenKind::Integer;
    t.integer = std::strtoll(digits.c_str(), nullptr, 10);
  } else {
    t.kind = TokenKind::Float;
    t.number = value;
  }
  Push(std::move(t));
}

void Lexer::LexPrefixedInteger() {
  Advance();
  int base = Fold(Peek()) == 'h' ? 16 : 8;
  Advance();
  uint64_t value = 0;
  int count = 0;
  for (;;) {
    char16_t c = Peek();
    int digit = IsDigit(c) ? c - u'0' : (base == 16 && Fold(c) >= 'a' && Fold(c) <= 'f') ? Fold(c) - 'a' + 10 : -1;
    if (digit < 0 || digit >= base) break;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) Fail(1002, u"Syntax error");
    ++count;
    Advance();
  }
  if (count == 0) Fail(1002, u"Syntax error");
  if (Peek() == u'&') Advance();  // the Long type suffix
  Token t(TokenKind::Integer);
  // &HFFFF is the Integer -1 and &HFFFFFFFF the Long -1, as the language reads them.
  if (value <= 0xFFFF && count <= 4 && base == 16) {
    t.integer = static_cast<int16_t>(value);
  } else {
    t.integer = static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  Push(std::move(t));
}

void Lexer::LexString() {
  Advance();
  Token t(TokenKind::String);
  for (;;) {
    if (pos_ >= src_.size() || IsLineEnd(Peek())) Fail(1033, u"Unterminated string constant");
    if (Peek() == u'"') {
      Advance();
      if (Peek() != u'"') break;
    }
    t.spelling.push_back(Peek());
    Advance();
  }
  Push(std::move(t));
}

void Lexer::LexDate() {
  Advance();
  std::u16string text;
  while (pos_ < src_.size() && Peek() != u'#' && !IsLineEnd(Peek())) {
    text.push_back(Peek());
    Advance();
  }
  if (Peek() != u'#') Fail(1002, u"Syntax error");
  Advance();
  DATE value = 0;
  if (text.empty() || FAILED(VarDateFromStr(text.c_str(), kLiteralLocale, 0, &value))) {
    Fail(1002, u"Syntax error");
  }
  Token t(TokenKind::Date);
  t.number = value;
  Push(std::move(t));
}

void Lexer::LexOperator() {
  static const char* const kTwo[] = {"<=", ">=", "<>"};
  char16_t c = Peek();
  Token t(TokenKind::Operator);
  for (const char* two : kTwo) {
    if (c == static_cast<char16_t>(two[0]) && Peek(1) == static_cast<char16_t>(two[1])) {
      t.text = two;
      Advance();
      Advance();
      Push(std::move(t));
      return;
    }
  }
  static const std::u16string_view kOne = u"+-*/\\^&=<>(),.";
  if (kOne.find(c) == std::u16string_view::npos) Fail(1032, u"Invalid character");
  t.text.push_back(static_cast<char>(c));
  Advance();
  Push(std::move(t));
}
