// SQLite's failures as the engine's codes, with error information. A file system without room is told apart from
// other I/O failures: SQLite says SQLITE_FULL where a write of the database or its log finds no room, but an I/O
// error (or a file it cannot open) where it grows the log's shared-memory index, makes a companion file or opens
// a new database on a full disk; the system error of the connection's last failed call names the cause then.
#pragma once

#include <Base/Errors.h>

#include <string>

struct sqlite3;

// Whether rc, a failure on db (null: SQLite's code alone), came from a file system without room for what SQLite
// had to write (ENOSPC, or EDQUOT for a quota).
bool SqliteNoRoom(int rc, sqlite3* db);

// rc, a failure on db while doing what (a phrase: "committing"), as an HRESULT with the thread's error information
// set: SQLITE_BUSY/LOCKED -> KSCI_E_BUSY, no room -> KSCI_E_DISK_FULL, SQLITE_NOMEM -> KSCI_E_OUT_OF_MEMORY,
// SQLITE_CORRUPT/NOTADB -> KSCI_E_INVALID_RECORD, other I/O failures -> KSCI_E_FILE_ERROR, else KSCI_E_UNEXPECTED.
// The description is "Database error during <what>: <SQLite's text>"; for want of room SQLite's text for a full
// disk, followed by the database file (path) whose file system is full.
HRESULT SqliteFailure(int rc, sqlite3* db, const char* what, const std::string& path);
