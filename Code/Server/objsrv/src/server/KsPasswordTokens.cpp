#include "KsPasswordTokens.h"

#include <vector>

namespace {

constexpr std::u16string_view kPasswordPrefix = u"PASSWORD=";

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool IsPasswordToken(std::u16string_view token) {
  if (token.size() < kPasswordPrefix.size()) return false;
  for (size_t i = 0; i < kPasswordPrefix.size(); ++i) {
    if (Upper(token[i]) != kPasswordPrefix[i]) return false;
  }
  return true;
}

std::vector<std::u16string_view> Tokens(std::u16string_view text) {
  std::vector<std::u16string_view> tokens;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u';', start);
    tokens.push_back(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
    if (end == std::u16string_view::npos) return tokens;
    start = end + 1;
  }
}

}  // namespace

std::u16string KsStripPasswordTokens(std::u16string_view text) {
  std::u16string kept;
  for (std::u16string_view token : Tokens(text)) {
    if (token.empty() || IsPasswordToken(token)) continue;
    if (!kept.empty()) kept += u';';
    kept += token;
  }
  return kept;
}
