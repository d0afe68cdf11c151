// Reading the event log back: for tests and administrators (nothing of the server reads the log).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <optional>
#include <string>
#include <vector>

CV_BEGIN_EXPORTS

// One record as ReportEventW stored it.
struct CvEventRecord {
  ULONGLONG recordNumber = 0;  // ascending in the order the records were appended, never reused
  std::u16string logName;      // "Application"
  std::u16string source;
  WORD type = 0;
  WORD category = 0;
  DWORD eventId = 0;
  ULONGLONG timeUtc = 0;  // FILETIME ticks (100 ns since 1601-01-01 UTC)
  std::u16string computer;
  std::vector<BYTE> userSid;  // empty when none was given
  std::vector<std::u16string> strings;
  std::vector<BYTE> data;
  std::u16string text;  // the rendered message
};

// Conditions that all must hold; an empty field matches everything.
struct CvEventFilter {
  std::u16string source = {};  // empty: any; else compared without ASCII case
  std::optional<DWORD> eventId = {};
  std::optional<WORD> type = {};
  std::optional<ULONGLONG> fromUtc = {};  // inclusive, FILETIME ticks
  std::optional<ULONGLONG> toUtc = {};      // inclusive
  bool newestFirst = true;
  size_t maxRecords = 0;  // 0: no limit
};

// Fills *records (replacing its contents) with the matching records of the current state root's event log.
// Returns ERROR_SUCCESS (an absent log reads as empty), or the store's error with *records empty.
DWORD CvReadEventLog(const CvEventFilter& filter, std::vector<CvEventRecord>* records);

CV_END_EXPORTS
