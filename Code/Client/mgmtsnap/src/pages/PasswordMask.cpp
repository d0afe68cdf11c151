#include "PasswordMask.h"

#include "MailParameters.h"

#include <QString>

namespace {

constexpr char16_t kSettingsName[] = u"Password";
constexpr std::u16string_view kConnectionPrefix = u"Password=";

bool StartsWithPasswordPrefix(std::u16string_view part) {
  return part.size() >= kConnectionPrefix.size() &&
         QString::fromUtf16(part.data(), static_cast<qsizetype>(kConnectionPrefix.size()))
                 .compare(QString::fromUtf16(kConnectionPrefix.data(),
                                             static_cast<qsizetype>(kConnectionPrefix.size())),
                          Qt::CaseInsensitive) == 0;
}

}  // namespace

const std::u16string& PasswordMask::Mask() {
  static const std::u16string mask = u"********";
  return mask;
}

std::u16string PasswordMask::Hide(std::u16string_view text, std::u16string* password) {
  std::u16string shown(text);
  Hide(Form::kSettings, &shown, password);
  return shown;
}

std::u16string PasswordMask::Reveal(std::u16string_view text, const std::u16string& password) {
  std::u16string clear(text);
  Reveal(Form::kSettings, &clear, password);
  return clear;
}

bool PasswordMask::Hide(Form form, std::u16string* text, std::u16string* password) {
  password->clear();
  const std::vector<Span> spans = Find(form, *text);
  if (spans.empty()) return false;
  *password = ClearValue(form, std::u16string_view(*text).substr(spans.front().start, spans.front().length));
  // Replaced from the end so the spans before stay where they were found.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    if (span->length == 0) continue;
    const std::u16string value = ClearValue(form, std::u16string_view(*text).substr(span->start, span->length));
    text->replace(span->start, span->length, MaskOf(form, value));
  }
  return true;
}

bool PasswordMask::Reveal(Form form, std::u16string* text, const std::u16string& password) {
  const std::vector<Span> spans = Find(form, *text);
  if (password.empty()) return !spans.empty();
  const std::u16string mask = MaskOf(form, password);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span)
    if (std::u16string_view(*text).substr(span->start, span->length) == mask)
      text->replace(span->start, span->length, Written(form, password));
  return !spans.empty();
}

std::vector<PasswordMask::Span> PasswordMask::Find(Form form, std::u16string_view text) {
  std::vector<Span> spans;
  if (form == Form::kSettings) {
    Span span{};
    if (MailParameters::FindRawValue(text, kSettingsName, &span.start, &span.length)) spans.push_back(span);
    return spans;
  }
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find(u';', start), text.size());
    if (StartsWithPasswordPrefix(text.substr(start, end - start)))
      spans.push_back({start + kConnectionPrefix.size(), end - start - kConnectionPrefix.size()});
    start = end + 1;
  }
  return spans;
}

std::u16string PasswordMask::MaskOf(Form form, const std::u16string& password) {
  return form == Form::kSettings ? Mask() : std::u16string(password.size(), u'*');
}

std::u16string PasswordMask::ClearValue(Form form, std::u16string_view written) {
  return form == Form::kSettings ? MailParameters::ValueOfRaw(written) : std::u16string(written);
}

std::u16string PasswordMask::Written(Form form, const std::u16string& password) {
  return form == Form::kSettings ? MailParameters::FormatValue(QString::fromStdU16String(password)) : password;
}
