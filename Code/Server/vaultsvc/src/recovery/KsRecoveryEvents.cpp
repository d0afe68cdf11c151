#include "recovery/KsRecoveryEvents.h"

#include "edm/KsEdmErrorTable.h"

#include <EventLog/EventLog.h>

namespace edm {

namespace {

constexpr char16_t kSource[] = u"Corvana DAV Server";
constexpr size_t kMostCharacters = 511;

}  // namespace

std::u16string KsRecoveryEventText(int32_t messageId, std::initializer_list<std::u16string> inserts) {
  const OLECHAR* format = KsEdmBuiltInText(messageId);
  std::u16string text;
  auto next = inserts.begin();
  for (const OLECHAR* c = format ? format : u""; *c; ++c) {
    if (c[0] == u'%' && (c[1] == u's' || c[1] == u'd')) {
      text += next != inserts.end() ? *next++ : u"???";
      ++c;
      continue;
    }
    text += *c;
  }
  return text;
}

void KsReportRecoveryEvent(WORD type, const std::u16string& text) {
  const std::u16string kept = text.substr(0, kMostCharacters);
  if (HANDLE source = RegisterEventSourceW(nullptr, kSource)) {
    LPCWSTR strings[] = {kept.c_str()};
    ReportEventW(source, type, 0, kRecoveryEventId, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
  }
}

}  // namespace edm
