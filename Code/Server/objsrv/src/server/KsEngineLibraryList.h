// The process-wide list of the engine libraries the engine reported loading for data stores, and the statistics
// the server reads from them. Entries are added at the front and stay until the process ends; one entry per
// library file name (compared without case), with the data stores it was reported for, newest first.
//
// Threads: the engine reports from whichever thread opens a data store, so the list is kept under a lock of its
// own; the statistics counter pointer is read and written atomically.
#pragma once

#include <Com/AutomationTypes.h>

#include <string>
#include <vector>

struct KsEngineLibraryEntry {
  LONG engineType = 0;  // 1-12, from the first report
  LONG id = 0;          // the first 32 bits of a fresh GUID
  std::u16string libraryName;
  std::vector<std::u16string> dataStores;
};

// Records a report. E_POINTER for null texts; E_INVALIDARG for a type outside 1-12, an empty text, or a key path
// that names no data store (no "\Installed DataStores\<name>" in it); nothing is recorded then.
HRESULT KsRecordEngineLibraryLoaded(const OLECHAR* keyPath, LONG engineType, const OLECHAR* libraryName);
// A copy of the list, front first.
std::vector<KsEngineLibraryEntry> KsEngineLibraryListSnapshot();

// The host's statistics counter (null: none); neither owned nor checked, it must outlive every statistics read.
void KsSetEngineStatisticsCounter(LONG* counter);
LONG KsEngineStatisticsCounterValue();

// The statistics of a library already loaded in this process: VT_ARRAY|VT_I4 of 54 counters for engine type 1
// (53 of the library, then the statistics counter), 56 for types 2 and above, 53 below 1. The system's HRESULT
// when the library is not loaded, CO_E_DLLNOTFOUND without its "GetStatistics", E_FAIL when that fails.
HRESULT KsGetLibraryStatistics(const OLECHAR* libraryName, LONG engineType, VARIANT* statistics);
