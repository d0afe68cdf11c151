// The event log: sources, records and debug output.
//
// RegisterEventSourceW names a source; ReportEventW renders the event's text from the source's message files
// (HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>, value "EventMessageFile": paths
// separated by ";", REG_SZ or REG_EXPAND_SZ) and appends one record to <state root>/eventlog/eventlog.db, then
// hands the text to syslog (facility daemon, identity = source). Records are read back through
// <EventLog/EventLogReader.h>. All functions are safe from any thread and from several processes at once.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using PSID = void*;

// Event types (ReportEventW's type; one value each).
constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

extern "C" {
// server null, empty or a name of this computer (with or without leading "\\"); another computer gives null
// with ERROR_BAD_NETPATH. Any non-empty source gets a handle, registered or not (an unregistered source's events
// get the fallback text). Null with ERROR_INVALID_PARAMETER for a null or empty source. The caller owns the
// handle (DeregisterEventSource).
HANDLE RegisterEventSourceW(LPCWSTR server, LPCWSTR source);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not open.
BOOL DeregisterEventSource(HANDLE eventLog);
// Writes one record. The text is the message eventId (the full 32-bit value) of the first of the source's
// message files that has it, with strings[i] as insert %(i+1) (inserts past numStrings render as written, "%5");
// without one it is "Event <id in decimal> of <source>: " followed by the strings joined by "; ".
// userSid, when given, must be a valid SID (else ERROR_INVALID_SID); strings and rawData may be null only when
// their counts are 0 (else ERROR_INVALID_PARAMETER, also for an unknown type). A failure to store the record
// returns FALSE with its code (ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_BUSY, ERROR_WRITE_FAULT, ...); syslog
// failures are not reported.
BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID userSid, WORD numStrings,
                  DWORD dataSize, LPCWSTR* strings, LPVOID rawData);

// Debug output: to stderr, as written, when stderr is a terminal or $CORVANA_DEBUG_OUTPUT is set and not empty;
// otherwise to syslog at debug level (without the trailing line break). Null or empty text does nothing.
// OutputDebugStringA takes UTF-8 (the ANSI code page here).
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
}

CV_END_EXPORTS
