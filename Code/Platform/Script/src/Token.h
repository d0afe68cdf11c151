// One token of VBScript source. Names and keywords are folded to lower case (the language ignores case);
// operators keep their spelling in text.
#pragma once

#include <cstdint>
#include <string>

enum class TokenKind { End, EndOfStatement, Name, Integer, Float, String, Date, Operator };

struct Token {
  explicit Token(TokenKind k = TokenKind::End) : kind(k) {}
  TokenKind kind;
  std::string text;      // Name: folded name; Operator: the operator
  std::u16string spelling;  // Name: as written; String: the value
  int64_t integer = 0;
  double number = 0;     // Float and Date values
  int line = 1;
  int column = 1;
  bool Is(const char* word) const { return (kind == TokenKind::Name || kind == TokenKind::Operator) && text == word; }
};
