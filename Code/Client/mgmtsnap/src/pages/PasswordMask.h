// Keeps the password of a settings text ("Name=value;" pairs, as the mail server parameters and the Enterprise
// Server address are) out of sight: the text shown carries a fixed mask in the password's place, and the clear
// password stays with the page. Whatever the user types in the mask's place, "*" and ";" included, is the new
// password; only the untouched mask stands for the kept one. The rest of the text stays as written.
#pragma once

#include <string>
#include <string_view>

class PasswordMask {
 public:
  // The mask shown for a password; its length says nothing about the password's.
  static const std::u16string& Mask();
  // text with the value of its "Password" pair (any case) replaced by the mask; *password receives the clear
  // value (empty when the text has no password or an empty one, which are left as they are).
  static std::u16string Hide(std::u16string_view text, std::u16string* password);
  // text with a password value that is exactly the mask replaced by password (quoted where needed).
  static std::u16string Reveal(std::u16string_view text, const std::u16string& password);
};
