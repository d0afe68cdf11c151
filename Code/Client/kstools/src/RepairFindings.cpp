#include "RepairFindings.h"

#include <Base/Utf.h>

namespace {

// "<kind> (<count>)": the kind and its count; count 0 when the entry has no count of its own.
std::pair<std::u16string, size_t> Entry(std::u16string entry) {
  while (!entry.empty() && (entry.back() == u'.' || entry.back() == u' ')) entry.pop_back();
  const size_t open = entry.rfind(u" (");
  if (open == std::u16string::npos || entry.empty() || entry.back() != u')') return {entry, 0};
  size_t count = 0;
  for (size_t i = open + 2; i + 1 < entry.size(); ++i) {
    if (entry[i] < u'0' || entry[i] > u'9') return {entry, 0};
    count = count * 10 + static_cast<size_t>(entry[i] - u'0');
  }
  return {entry.substr(0, open), count};
}

}  // namespace

RepairFindings RepairFindings::FromText(const std::u16string& whole) {
  RepairFindings findings;
  // The first line counts the kinds; the lines below it name the items each kind concerns.
  const size_t lineEnd = whole.find(u'\n');
  const std::u16string text = whole.substr(0, lineEnd);
  if (lineEnd != std::u16string::npos) findings.concerned_ = whole.substr(lineEnd + 1);
  const size_t colon = text.find(u": ");
  if (colon == std::u16string::npos) {
    if (!text.empty()) findings.kinds_.emplace_back(text, 1);
    return findings;
  }
  for (size_t start = colon + 2; start < text.size();) {
    size_t end = text.find(u"; ", start);
    if (end == std::u16string::npos) end = text.size();
    auto [kind, count] = Entry(text.substr(start, end - start));
    if (!kind.empty()) findings.kinds_.emplace_back(std::move(kind), count == 0 ? 1 : count);
    start = end + 2;
  }
  return findings;
}

size_t RepairFindings::CountOf(const std::u16string& kind) const {
  for (const auto& [name, count] : kinds_) {
    if (name == kind) return count;
  }
  return 0;
}

std::u16string RepairFindings::Listed(const std::vector<std::pair<std::u16string, size_t>>& kinds) {
  std::u16string text;
  for (const auto& [kind, count] : kinds) {
    if (!text.empty()) text += u"; ";
    text += kind + u" (" + Utf8ToWide(std::to_string(count)) + u")";
  }
  return text;
}

std::u16string RepairFindings::Report(const RepairFindings& before, const RepairFindings& after) {
  if (before.Empty()) return u"Nothing needed mending: no inconsistencies were found.";
  std::vector<std::pair<std::u16string, size_t>> mended;
  for (const auto& [kind, count] : before.kinds_) {
    const size_t left = after.CountOf(kind);
    if (left < count) mended.emplace_back(kind, count - left);
  }
  std::u16string report = u"Mended: " + (mended.empty() ? u"nothing" : Listed(mended)) + u".";
  return after.Empty() ? report : report + after.LeftText();
}

std::u16string RepairFindings::ReportLeft(const RepairFindings& after) {
  const std::u16string unknown = u"What needed mending is not known: the data store was in use when the repair began.";
  return unknown + (after.Empty() ? u" No inconsistencies are left." : after.LeftText());
}

std::u16string RepairFindings::LeftText() const {
  std::u16string text = u" Left unmended: " + Listed(kinds_) + u".";
  if (!concerned_.empty()) text += u"\n" + concerned_;
  return text;
}
