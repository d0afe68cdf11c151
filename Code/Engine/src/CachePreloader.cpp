#include "CachePreloader.h"

#include <Com/ErrorInfo.h>
#include <Sync/Wait.h>

#include <sqlite3.h>

#include <string>

namespace {

constexpr int kBatch = 2048;

bool Stopped(HANDLE stopEvent) { return stopEvent && WaitForSingleObject(stopEvent, 0) == WAIT_OBJECT_0; }

HRESULT Aborted() { return CvSetErrorInfo(KSCI_E_ABORTED, u"Engine", u"Loading the cache was stopped."); }

// Steps every row of one table, testing the event before each batch of rows. The statement stays open over
// the table, so the Store's lock is held until the table is read or the event is set.
HRESULT ReadTable(Store& store, const char* table, HANDLE stopEvent) {
  std::string sql = std::string("SELECT * FROM ") + table;
  auto lock = store.ReadLock();
  sqlite3_stmt* st = store.Prepare(sql.c_str());
  if (!st) return KSCI_E_UNEXPECTED;
  int rc = SQLITE_ROW;
  for (int rows = 0; rc == SQLITE_ROW; ++rows) {
    if (rows % kBatch == 0 && Stopped(stopEvent)) {
      sqlite3_reset(st);
      return Aborted();
    }
    rc = sqlite3_step(st);
  }
  sqlite3_reset(st);
  return rc == SQLITE_DONE ? S_OK : store.SqlError(rc, "loading the cache");
}

}  // namespace

HRESULT CachePreloader::Run(Store& store, HANDLE stopEvent) {
  // The database server keeps its own cache; a stop asked for is still answered as one.
  if (store.IsServer()) return Stopped(stopEvent) ? Aborted() : S_OK;
  for (const char* table : {"items", "attrs", "links"}) {
    HRESULT hr = ReadTable(store, table, stopEvent);
    if (hr < 0) return hr;
  }
  return Stopped(stopEvent) ? Aborted() : S_OK;
}
