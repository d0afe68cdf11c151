// The exported event-log calls: source handles, ReportEventW and the reader.
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>

#include "EventMessageFiles.h"
#include "EventSourceTable.h"
#include "EventStore.h"
#include "SyslogSink.h"

#include <syslog.h>
#include <unistd.h>

namespace {

constexpr char16_t kComputerNameKey[] = u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Another computer's log is reached over remote calls, which do not exist yet; the registry knows which names
// are this computer's.
DWORD CheckServer(LPCWSTR server) {
  if (!server || !*server) return ERROR_SUCCESS;
  HKEY key = nullptr;
  LSTATUS status = RegConnectRegistryW(server, HKEY_LOCAL_MACHINE, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return static_cast<DWORD>(status);
}

// The name GetComputerNameW gives (the registry's), else the host name.
std::u16string ComputerName() {
  char16_t name[64] = {};
  DWORD bytes = sizeof name;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kComputerNameKey, u"ComputerName", RRF_RT_REG_SZ, nullptr, name, &bytes) ==
          ERROR_SUCCESS &&
      name[0]) {
    return name;
  }
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return u"localhost";
  return Utf8ToWide(host);
}

bool IsKnownType(WORD type) {
  switch (type) {
    case EVENTLOG_SUCCESS:
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_INFORMATION_TYPE:
    case EVENTLOG_AUDIT_SUCCESS:
    case EVENTLOG_AUDIT_FAILURE:
      return true;
    default:
      return false;
  }
}

// A SID: revision 1, at most 15 sub-authorities, 8 bytes of header and 4 per sub-authority. 0 when invalid.
size_t SidLength(PSID sid) {
  auto* bytes = static_cast<const BYTE*>(sid);
  if (bytes[0] != 1 || bytes[1] > 15) return 0;
  return 8 + 4 * static_cast<size_t>(bytes[1]);
}

int SyslogPriority(WORD type) {
  switch (type) {
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_AUDIT_FAILURE:
      return LOG_DAEMON | LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
      return LOG_DAEMON | LOG_WARNING;
    default:
      return LOG_DAEMON | LOG_INFO;
  }
}

// Message texts end lines in CR LF; syslog lines are plain "\n" and need no final line break.
std::string SyslogLine(const std::u16string& text) {
  std::string line;
  for (char c : WideToUtf8(text)) {
    if (c != '\r') line += c;
  }
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

DWORD CheckArguments(WORD type, PSID userSid, WORD numStrings, DWORD dataSize, LPCWSTR* strings, LPVOID rawData) {
  if (!IsKnownType(type)) return ERROR_INVALID_PARAMETER;
  if (numStrings && !strings) return ERROR_INVALID_PARAMETER;
  for (WORD i = 0; i < numStrings; ++i) {
    if (!strings[i]) return ERROR_INVALID_PARAMETER;
  }
  if (dataSize && !rawData) return ERROR_INVALID_PARAMETER;
  if (userSid && SidLength(userSid) == 0) return ERROR_INVALID_SID;
  return ERROR_SUCCESS;
}

CvEventRecord MakeRecord(const std::u16string& source, WORD type, WORD category, DWORD eventId, PSID userSid,
                         WORD numStrings, DWORD dataSize, LPCWSTR* strings, LPVOID rawData) {
  CvEventRecord r;
  r.logName = u"Application";
  r.source = source;
  r.type = type;
  r.category = category;
  r.eventId = eventId;
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  r.timeUtc = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  r.computer = ComputerName();
  if (userSid) {
    auto* sid = static_cast<const BYTE*>(userSid);
    r.userSid.assign(sid, sid + SidLength(userSid));
  }
  for (WORD i = 0; i < numStrings; ++i) r.strings.emplace_back(strings[i]);
  auto* data = static_cast<const BYTE*>(rawData);
  if (dataSize) r.data.assign(data, data + dataSize);
  r.text = EventMessageFiles::Render(source, eventId, r.strings);
  return r;
}

}  // namespace

extern "C" HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    if (!source || !*source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (DWORD status = CheckServer(server); status != ERROR_SUCCESS) {
      SetLastError(status);
      return nullptr;
    }
    return EventSourceTable::Add(source);
  });
}

extern "C" BOOL DeregisterEventSource(HANDLE eventLog) {
  return CvBoolBoundary(ERROR_GEN_FAILURE,
                        [&] { return EventSourceTable::Remove(eventLog) ? TRUE : Fail(ERROR_INVALID_HANDLE); });
}

extern "C" BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid,
                             WORD numStrings, DWORD dataSize, LPCWSTR* strings, LPVOID rawData) {
  return CvBoolBoundary(ERROR_GEN_FAILURE, [&] {
    std::u16string source;
    if (!EventSourceTable::Find(eventLog, &source)) return Fail(ERROR_INVALID_HANDLE);
    if (DWORD status = CheckArguments(type, userSid, numStrings, dataSize, strings, rawData)) return Fail(status);
    CvEventRecord record =
        MakeRecord(source, type, category, eventId, userSid, numStrings, dataSize, strings, rawData);
    // The journal gets the event even when the store cannot take it, so it is not lost to administrators.
    SyslogSink::Send(SyslogPriority(type), WideToUtf8(source), SyslogLine(record.text));
    EventStore store;
    DWORD status = store.Open();
    if (status == ERROR_SUCCESS) status = store.Append(record, &record.recordNumber);
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
  });
}

DWORD CvReadEventLog(const CvEventFilter& filter, std::vector<CvEventRecord>* records) {
  if (!records) return ERROR_INVALID_PARAMETER;
  records->clear();
  DWORD status = CvErrorCodeBoundary(ERROR_GEN_FAILURE, [&] {
    EventStore store;
    DWORD opened = store.Open();
    return opened == ERROR_SUCCESS ? store.Read(filter, records) : opened;
  });
  if (status != ERROR_SUCCESS) records->clear();
  return status;
}
