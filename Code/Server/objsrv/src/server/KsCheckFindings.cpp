#include "KsCheckFindings.h"

#include <Base/Utf.h>

#include <cwctype>

namespace {

std::u16string Number(size_t n) { return Utf8ToWide(std::to_string(n)); }

// "\n<kind>: a, b and 3 more."; nothing when named is empty.
std::u16string NamedLine(const std::u16string& kind, const std::vector<std::u16string>& named) {
  if (named.empty()) return {};
  std::u16string line = u"\n" + kind + u": ";
  for (size_t i = 0; i < named.size() && i < KsCheckFindings::kMaxNamed; ++i) line += (i ? u", " : u"") + named[i];
  if (named.size() > KsCheckFindings::kMaxNamed) line += u" and " + Number(named.size() - KsCheckFindings::kMaxNamed) + u" more";
  return line + u".";
}

}  // namespace

std::u16string KsCheckFindings::Add(const std::u16string& text, const std::u16string& kind, LONG count,
                                    const std::vector<std::u16string>& named) {
  // The count of the kinds is the text's first line; the lines below it name what the findings concern and stay.
  const size_t lineEnd = text.find(u'\n');
  const std::u16string findings = text.substr(0, lineEnd);
  const std::u16string lines = (lineEnd == std::u16string::npos ? std::u16string() : text.substr(lineEnd)) +
                               NamedLine(kind, named);
  const size_t extra = static_cast<size_t>(count);
  const std::u16string entry = kind + u" (" + Number(extra) + u")";
  if (findings.empty()) {
    const std::u16string verb = extra == 1 ? u" inconsistency was found: " : u" inconsistencies were found: ";
    return Number(extra) + verb + entry + u"." + lines;
  }
  std::u16string list = findings;
  while (!list.empty() && (list.back() == u'.' || list.back() == u' ')) list.pop_back();
  size_t before = 0;
  for (size_t i = 0; i < findings.size() && std::iswdigit(findings[i]); ++i) {
    before = before * 10 + static_cast<size_t>(findings[i] - u'0');
  }
  const std::u16string found = u" found: ";  // after "was" or "were"
  const size_t listAt = findings.find(found);
  if (listAt != std::u16string::npos && before > 0) {
    list = list.substr(listAt + found.size());
  } else {
    list += u" (1)";  // a text of another form is one finding
    before = 1;
  }
  return Number(before + extra) + u" inconsistencies were found: " + list + u"; " + entry + u"." + lines;
}
