#include "SqliteFailure.h"

#include <Base/Utf.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineCodes.h>

#include <sqlite3.h>

#include <cerrno>

bool SqliteNoRoom(int rc, sqlite3* db) {
  switch (rc & 0xFF) {
    case SQLITE_FULL: return true;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN: {
      const int cause = sqlite3_system_errno(db);
      return cause == ENOSPC || cause == EDQUOT;
    }
    default: return false;
  }
}

HRESULT SqliteFailure(int rc, sqlite3* db, const char* what, const std::string& path) {
  HRESULT hr = KSCI_E_UNEXPECTED;
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: hr = KSCI_E_BUSY; break;
    case SQLITE_NOMEM: hr = KSCI_E_OUT_OF_MEMORY; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: hr = KSCI_E_INVALID_RECORD; break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY: hr = KSCI_E_FILE_ERROR; break;
    default: break;
  }
  std::string text = std::string("Database error during ") + what + ": ";
  if (SqliteNoRoom(rc, db)) {
    hr = KSCI_E_DISK_FULL;
    text += std::string(sqlite3_errstr(SQLITE_FULL)) + " (" + path + ")";
  } else {
    text += sqlite3_errstr(rc);
  }
  return CvSetErrorInfo(hr, u"Engine", Utf8ToWide(text).c_str());
}
