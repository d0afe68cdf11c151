// Keeps the password of a "name=value;" text out of sight: the text shown carries a mask in the password's place,
// and the clear password stays with its caller. Whatever the user types in the mask's place, "*" included, is the
// new password; only the untouched mask stands for the kept one. The rest of the text stays as written.
//
// The console keeps such texts in two forms:
// - connection strings: split at every ";"; every part that begins with "Password=" (any case) is a password,
//   shown as one "*" per character of its value and written back as it was;
// - settings texts (the mail server parameters, the Enterprise Server address, the vault's table connections):
//   values may be quoted, so that a ";" or "*" in a password survives; the first pair named "Password" (any case,
//   blanks around the name allowed) is the password, shown as a fixed mask whose length says nothing about the
//   password's, and written back quoted where needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class PasswordMask {
 public:
  enum class Form { kConnectionString, kSettings };

  // The mask of the settings form.
  static const std::u16string& Mask();

  // The settings form (see above): text with its password value masked, *password the clear value (empty when
  // the text has no password or an empty one, which are left as they are).
  static std::u16string Hide(std::u16string_view text, std::u16string* password);
  // text with a password value that is exactly the mask replaced by password.
  static std::u16string Reveal(std::u16string_view text, const std::u16string& password);

  // Either form, in place: masks the password values of *text; *password receives the first one's clear value.
  // Whether the text has a password.
  static bool Hide(Form form, std::u16string* text, std::u16string* password);
  // Puts password back in place of every password value that still shows password's mask. Whether the text has
  // a password.
  static bool Reveal(Form form, std::u16string* text, const std::u16string& password);

 private:
  struct Span {
    size_t start;
    size_t length;
  };
  // Where the password values of text stand, as written (quotes and all), in text order.
  static std::vector<Span> Find(Form form, std::u16string_view text);
  static std::u16string MaskOf(Form form, const std::u16string& password);
  static std::u16string ClearValue(Form form, std::u16string_view written);
  static std::u16string Written(Form form, const std::u16string& password);
};
