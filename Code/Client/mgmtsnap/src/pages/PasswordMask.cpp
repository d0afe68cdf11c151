#include "PasswordMask.h"

#include "MailParameters.h"

#include <QVariant>

namespace {

constexpr char16_t kPasswordName[] = u"Password";

}  // namespace

const std::u16string& PasswordMask::Mask() {
  static const std::u16string mask = u"********";
  return mask;
}

std::u16string PasswordMask::Hide(std::u16string_view text, std::u16string* password) {
  password->clear();
  std::u16string shown(text);
  size_t start = 0, length = 0;
  if (!MailParameters::FindRawValue(text, kPasswordName, &start, &length) || length == 0) return shown;
  *password = MailParameters::ValueOfRaw(text.substr(start, length));
  return shown.replace(start, length, Mask());
}

std::u16string PasswordMask::Reveal(std::u16string_view text, const std::u16string& password) {
  std::u16string clear(text);
  size_t start = 0, length = 0;
  if (password.empty() || !MailParameters::FindRawValue(text, kPasswordName, &start, &length) ||
      text.substr(start, length) != Mask())
    return clear;
  return clear.replace(start, length, MailParameters::FormatValue(QString::fromStdU16String(password)));
}
