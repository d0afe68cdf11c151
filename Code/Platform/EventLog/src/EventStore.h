// The record store: <state root>/eventlog/eventlog.db, SQLite in WAL mode, shared by every process of the
// machine. Each record is appended in one transaction; a busy timeout lets concurrent writers wait their turn.
// An EventStore is one connection, used by one thread at a time.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

struct sqlite3;
struct CvEventRecord;
struct CvEventFilter;

class EventStore {
 public:
  EventStore() = default;
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // Opens (creating the folder, file and tables when missing) the current state root's log. Win32 code.
  DWORD Open();
  // Appends the record (its recordNumber is ignored) and sets *number to the one it got. Win32 code; nothing
  // is stored on failure.
  DWORD Append(const CvEventRecord& record, ULONGLONG* number);
  // The matching records, in the filter's order. Win32 code.
  DWORD Read(const CvEventFilter& filter, std::vector<CvEventRecord>* records);

 private:
  DWORD Exec(const char* sql);
  DWORD InsertRecord(const CvEventRecord& record, ULONGLONG* number);
  DWORD InsertStrings(ULONGLONG number, const std::vector<std::u16string>& strings);
  DWORD ReadStrings(CvEventRecord* record);

  sqlite3* db_ = nullptr;
};
