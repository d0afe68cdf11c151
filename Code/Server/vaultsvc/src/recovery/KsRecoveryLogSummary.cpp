#include "recovery/KsRecoveryLogSummary.h"

#include <Base/Utf.h>

#include <string>
#include <vector>

namespace edm {

namespace {

// "1 document" or "N documents" (the noun given in both forms).
std::u16string Counted(long count, const char16_t* one, const char16_t* many) {
  return Utf8ToWide(std::to_string(count)) + u" " + (count == 1 ? one : many);
}

std::u16string Joined(const std::vector<std::u16string>& parts) {
  std::u16string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? u"; " : u"") + parts[i];
  return text;
}

}  // namespace

std::u16string KsRecoveryLogSummaryText(const CKSRecoveryLog::Counts& counts, bool renditions) {
  std::u16string text = counts.written == 0
                            ? std::u16string(u"The log lists no document")
                            : Counted(counts.written, u"document", u"documents") + u" from " +
                                  Counted(counts.contexts, u"context", u"contexts") +
                                  (counts.written == 1 ? u" is in the log" : u" are in the log");
  text += u".";
  std::vector<std::u16string> leftOut;
  if (counts.noContent) {
    leftOut.push_back(Counted(counts.noContent, u"document", u"documents") +
                      (renditions ? u" without rendition" : u" without content"));
  }
  if (counts.unreadable) {
    leftOut.push_back(Counted(counts.unreadable, u"document", u"documents") + u" whose stream could not be read");
  }
  if (counts.unreached) {
    leftOut.push_back(Counted(counts.unreached, u"document", u"documents") + u" the walk did not reach");
  }
  if (counts.contextsLeftOut) {
    leftOut.push_back(Counted(counts.contextsLeftOut, u"context", u"contexts") +
                      u" the caller may not open (what they hold is not counted)");
  }
  if (!leftOut.empty()) text += u" Left out: " + Joined(leftOut) + u".";
  std::vector<std::u16string> changed;
  if (counts.warnings) changed.push_back(Counted(counts.warnings, u"document", u"documents") + u" named by ID");
  if (counts.noToDoPerson) {
    changed.push_back(Counted(counts.noToDoPerson, u"document", u"documents") + u" below \"{NO TODOPERSON}\"");
  }
  if (!changed.empty()) text += u" Written with a remark: " + Joined(changed) + u".";
  return text;
}

}  // namespace edm
