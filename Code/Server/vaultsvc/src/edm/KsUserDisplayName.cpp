#include "edm/KsUserDisplayName.h"

namespace edm {

namespace {

std::u16string Pair(std::u16string_view first, std::u16string_view second) {
  std::u16string text(first);
  text += u" (";
  text += second;
  text += u")";
  return text;
}

}  // namespace

std::u16string KsUserDisplayName(DWORD format, std::u16string_view account, std::u16string_view fullName,
                                 std::u16string_view extra1, std::u16string_view extra2) {
  std::u16string text;
  if (fullName.empty()) {
    text = account;
  } else if (format == 1) {
    text = fullName;
  } else if (format == 2) {
    text = extra1.empty() ? std::u16string(fullName) : Pair(fullName, extra1);
  } else if (format == 3) {
    text = extra2.empty() ? std::u16string(fullName) : Pair(fullName, extra2);
  } else {
    text = Pair(account, fullName);
  }
  if (text.size() > kKsDisplayNameLimit) text.resize(kKsDisplayNameLimit);
  return text;
}

}  // namespace edm
