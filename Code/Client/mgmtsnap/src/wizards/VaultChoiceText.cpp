#include "VaultChoiceText.h"

#include <string>

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'\t'; }

size_t SkipBackslashes(const std::u16string& text, size_t at) {
  while (at < text.size() && text[at] == u'\\') ++at;
  return at;
}

size_t PartEnd(const std::u16string& text, size_t at) {
  while (at < text.size() && !IsSeparator(text[at])) ++at;
  return at;
}

}  // namespace

void VaultChoiceText::Split(const CString& text, OptionalText* computer, OptionalText* vault) {
  const std::u16string& all = text.str();
  const size_t start = SkipBackslashes(all, 0);
  const size_t end = PartEnd(all, start);
  if (end >= all.size()) {
    *computer = CString();
    *vault = CString(all.substr(start, end - start));
    return;
  }
  *computer = CString(all.substr(start, end - start));
  const size_t vaultStart = SkipBackslashes(all, end + 1);
  *vault = CString(all.substr(vaultStart, PartEnd(all, vaultStart) - vaultStart));
}

CString VaultChoiceText::Join(const OptionalText& computer, const OptionalText& vault) {
  const CString first = computer ? *computer : CString();
  const CString second = vault ? *vault : CString();
  if (first.IsEmpty()) return second;
  if (second.IsEmpty()) return first;
  return first + u'\\' + second;
}
