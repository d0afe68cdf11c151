#include "KsUpgradeEventLog.h"

#include "edm/KsEdmStrings.h"

#include <EventLog/EventLog.h>

#include <string>

namespace edm {

namespace {

constexpr UINT kIdsUpgradeStarted = 8000;  // "Vault '%s' upgrade started"
constexpr UINT kIdsUpgradeEnded = 8001;    // "Vault '%s' upgrade ended"
constexpr DWORD kUpgradeEvent = 7;
constexpr DWORD kUpgradeFailedEvent = 0xC0000100;
constexpr size_t kMaxEntryChars = 511;
constexpr char16_t kEventSource[] = u"DAV_Service";  // the vault server's service name

// The text of id with its one "%s" replaced by name; empty when the program has no such text.
std::u16string Format(UINT id, const OLECHAR* name) {
  const OLECHAR* format = KsEdmModelString(static_cast<int32_t>(id));
  if (!format) return {};
  std::u16string text(format);
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, name ? name : u"");
  return text;
}

void Write(std::u16string text, DWORD eventId, WORD type) {
  if (text.size() > kMaxEntryChars) text.resize(kMaxEntryChars);
  // A source that cannot be registered loses the entry; the upgrade's result does not depend on it.
  if (HANDLE source = RegisterEventSourceW(nullptr, kEventSource)) {
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(source, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
  }
}

}  // namespace

void KsReportUpgradeStarted(const OLECHAR* dataStoreName) {
  std::u16string text = Format(kIdsUpgradeStarted, dataStoreName);
  if (!text.empty()) Write(std::move(text), kUpgradeEvent, EVENTLOG_SUCCESS);
}

void KsReportUpgradeEnded(const OLECHAR* dataStoreName, bool failed, const OLECHAR* description) {
  std::u16string text = Format(kIdsUpgradeEnded, dataStoreName);
  if (text.empty()) return;
  if (failed && description && *description) text += std::u16string(u"; ") + description;
  Write(std::move(text), failed ? kUpgradeFailedEvent : kUpgradeEvent,
        failed ? EVENTLOG_ERROR_TYPE : EVENTLOG_SUCCESS);
}

}  // namespace edm
