#include "MailParameters.h"

#include <QString>

#include <algorithm>

namespace {

std::u16string Trim(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return std::u16string();
  return std::u16string(text.substr(first, text.find_last_not_of(u' ') - first + 1));
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  return QString::fromUtf16(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf16(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// The pieces between the ";" that close pairs; a ";" inside a quoted value belongs to the value.
std::vector<std::u16string_view> SplitPieces(std::u16string_view text) {
  enum State { kName, kValueStart, kValue, kQuoted } state = kName;
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (state == kQuoted) {
      if (c != u'"') continue;
      if (i + 1 < text.size() && text[i + 1] == u'"')
        ++i;
      else
        state = kValue;
    } else if (c == u';') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
      state = kName;
    } else if (state == kName && c == u'=') {
      state = kValueStart;
    } else if (state == kValueStart && c != u' ') {
      state = c == u'"' ? kQuoted : kValue;
    }
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::u16string Unquote(std::u16string value) {
  if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') {
    std::u16string inner;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
      inner.push_back(value[i]);
      if (value[i] == u'"' && value[i + 1] == u'"') ++i;
    }
    return inner;
  }
  const size_t first = value.find(u'"');
  const size_t last = value.rfind(u'"');
  if (first != std::u16string::npos && first < last) return value.substr(first + 1, last - first - 1);
  return value;
}

QVariant ConvertTo(const QVariant& value, QMetaType::Type type) {
  const QString text = value.toString();
  if (type == QMetaType::Int) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? QVariant(number) : value;
  }
  if (type == QMetaType::Bool) {
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) return QVariant(true);
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) return QVariant(false);
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? QVariant(number != 0) : value;
  }
  return value;
}

}  // namespace

const std::vector<MailParameters::Known>& MailParameters::KnownParameters() {
  static const std::vector<Known> known = {
      {u"Host", QMetaType::QString, 549},      {u"Port", QMetaType::Int, 546},
      {u"SenderAddress", QMetaType::QString, 551}, {u"SenderName", QMetaType::QString, 550},
      {u"EnableSSL", QMetaType::Bool, 548},    {u"AuthType", QMetaType::QString, 547},
      {u"UserName", QMetaType::QString, 552},  {u"Password", QMetaType::QString, 553},
  };
  return known;
}

unsigned MailParameters::DescriptionId(std::u16string_view name) {
  for (const Known& known : KnownParameters())
    if (SameName(known.name, name)) return known.descriptionId;
  return 0;
}

std::vector<MailParameters::Entry> MailParameters::Parse(std::u16string_view text) {
  std::vector<Entry> entries;
  for (std::u16string_view piece : SplitPieces(text)) {
    const size_t equals = piece.find(u'=');
    if (equals == std::u16string_view::npos) continue;
    std::u16string name = Trim(piece.substr(0, equals));
    if (name.empty()) continue;
    const std::u16string value = Unquote(Trim(piece.substr(equals + 1)));
    entries.push_back({std::move(name), QString::fromStdU16String(value)});
  }
  return entries;
}

std::vector<MailParameters::Entry> MailParameters::ParseForEditing(std::u16string_view text) {
  std::vector<Entry> entries = Parse(text);
  const size_t parsed = entries.size();
  for (const Known& known : KnownParameters()) {
    const auto end = entries.begin() + static_cast<std::ptrdiff_t>(parsed);
    const auto found = std::find_if(entries.begin(), end, [&](const Entry& e) { return SameName(e.name, known.name); });
    if (found == end)
      entries.push_back({known.name, QVariant(QString())});
    else
      found->value = ConvertTo(found->value, known.type);
  }
  return entries;
}

std::u16string MailParameters::FormatValue(const QVariant& value) {
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? u"True" : u"False";
  const std::u16string text = value.toString().toStdU16String();
  const bool quoted = text.find_first_of(u";\"") != std::u16string::npos ||
                      (!text.empty() && (text.front() == u' ' || text.back() == u' '));
  if (!quoted) return text;
  std::u16string written = u"\"";
  for (char16_t c : text) {
    written.push_back(c);
    if (c == u'"') written.push_back(c);
  }
  return written + u"\"";
}

std::u16string MailParameters::Format(const std::vector<Entry>& entries) {
  std::u16string text;
  for (const Entry& entry : entries) {
    const std::u16string value = FormatValue(entry.value);
    if (value.empty()) continue;
    text += entry.name + u"=" + value + u";";
  }
  return text;
}

std::u16string MailParameters::ValueOf(std::u16string_view text, std::u16string_view name) {
  for (const Entry& entry : Parse(text))
    if (SameName(entry.name, name)) return entry.value.toString().toStdU16String();
  return std::u16string();
}

bool MailParameters::FindRawValue(std::u16string_view text, std::u16string_view name, size_t* start,
                                  size_t* length) {
  for (std::u16string_view piece : SplitPieces(text)) {
    const size_t equals = piece.find(u'=');
    if (equals == std::u16string_view::npos || !SameName(Trim(piece.substr(0, equals)), name)) continue;
    const std::u16string_view value = piece.substr(equals + 1);
    const size_t first = value.find_first_not_of(u' ');
    const size_t offset = static_cast<size_t>(value.data() - text.data());
    *start = offset + (first == std::u16string_view::npos ? value.size() : first);
    *length = first == std::u16string_view::npos ? 0 : value.find_last_not_of(u' ') - first + 1;
    return true;
  }
  return false;
}

std::u16string MailParameters::ValueOfRaw(std::u16string_view raw) { return Unquote(std::u16string(raw)); }
