// The search terms of a query as one FTS5 match expression. Every word of a term becomes a quoted FTS5 string,
// so nothing a user types (quotes, AND/OR/NOT/NEAR, "*", "^", column filters, parentheses) acts as FTS5 syntax:
// the expression only ever holds the operators and column filters built here. The expression is bound as a
// parameter of the query, never part of the SQL text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which fields of an indexed object a term searches.
enum class FtsField { kContent, kMemo, kTextAndMemo, kTextAndAll };

// Term flag: the whole text is one phrase.
inline constexpr uint32_t kFtsPhraseTerm = 0x20;

struct FtsTerm {
  FtsField field;
  std::u16string text;
  uint32_t flags;
};

class FtsQueryText {
 public:
  // The match expression for all terms together (each must match), or "" when no term holds a word: such a
  // query finds nothing. In a term, words are separated by white space and double quotes; a span between
  // double quotes is a phrase (an unclosed one runs to the end); with kFtsPhraseTerm the whole text is one
  // phrase. A piece without a letter or digit is no word.
  static std::string Build(const std::vector<FtsTerm>& terms);

  // The expression of one term, "" when it holds no word.
  static std::string Term(const FtsTerm& term);
};
