#include "VaultServerEvents.h"

#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <Resources/Resources.h>

#include <string>

namespace {

constexpr UINT kSourceStringId = 1;
constexpr int kSourceChars = 256;
constexpr char16_t kDefaultSource[] = u"Corvana DAV Server";

// String 1 of the language module, else of the program, else the program's own name for it.
std::u16string SourceName(HMODULE languageModule) {
  WCHAR text[kSourceChars + 1] = {};
  if (languageModule && LoadStringW(languageModule, kSourceStringId, text, kSourceChars + 1) > 0) return text;
  if (LoadStringW(nullptr, kSourceStringId, text, kSourceChars + 1) > 0) return text;
  return kDefaultSource;
}

}  // namespace

BOOL VaultServerReportEvent(HMODULE languageModule, WORD stringCount, const char16_t** strings, DWORD eventId,
                            WORD type) {
  HANDLE source = RegisterEventSourceW(nullptr, SourceName(languageModule).c_str());
  if (!source) return FALSE;
  const BOOL written = ReportEventW(source, type, 0, eventId, nullptr, stringCount, 0, strings, nullptr);
  DeregisterEventSource(source);
  return written;
}

void VaultServerReportStart(HMODULE languageModule, bool asService) {
  const std::u16string build = Utf8ToWide(std::to_string(kVaultServerBuild));
  const char16_t* strings[] = {build.c_str()};
  VaultServerReportEvent(languageModule, 1, strings, asService ? kVaultServiceStartedEvent : kVaultServerStartedEvent,
                         EVENTLOG_SUCCESS);
}

void VaultServerReportStop(HMODULE languageModule, bool asService) {
  VaultServerReportEvent(languageModule, 0, nullptr, asService ? kVaultServiceStoppedEvent : kVaultServerStoppedEvent,
                         EVENTLOG_SUCCESS);
}

void VaultServerReportStopping(HMODULE languageModule) {
  VaultServerReportEvent(languageModule, 0, nullptr, kVaultServiceStoppingEvent, EVENTLOG_SUCCESS);
}
