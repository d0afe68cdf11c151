// Splits VBScript source into tokens: comments (' and Rem) dropped, line continuations (" _") joined, literals
// (strings with doubled quotes, &H and &O integers, floats with exponents, #dates#) decoded.
#pragma once

#include "Token.h"

#include <Base/Types.h>

#include <string_view>
#include <vector>

class Lexer {
 public:
  Lexer(std::u16string_view source, LCID lcid) : src_(source), lcid_(lcid) {}
  // Throws SyntaxError.
  std::vector<Token> Tokenize();

 private:
  char16_t Peek(size_t ahead = 0) const { return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : 0; }
  void Advance();
  [[noreturn]] void Fail(LONG number, const char16_t* description) const;
  void SkipSpaceAndContinuations();
  bool AtComment() const;
  void SkipToLineEnd();
  void Push(Token&& token);
  void LexName();
  void LexNumber();
  void LexPrefixedInteger();
  void LexString();
  void LexDate();
  void LexOperator();

  std::u16string_view src_;
  LCID lcid_;
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
  int tokenLine_ = 1;
  int tokenColumn_ = 1;
  std::vector<Token> out_;
};
