// The engine library's process-wide statistics and its exported entry points.
//
// The library is one shared object installed under the embedded engine names of the engine library table
// ("Quorvel.so", "qs3.so", "qs5.so"). Its exports (C linkage, looked up by name): DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer, GetStatistics, and the string OriginalFileName.
//
// GetStatistics(uint32_t counters[56]) fills the table below (unused slots 0) and returns 0 (non-zero only for a
// null buffer). Counters only grow, except OpenDataStores; they are updated atomically from any thread.
#pragma once

#include <cstdint>

enum class LibraryCounter : int {
  OpenDataStores = 0,      // data servers bound to a database now
  TransactionsBegun = 1,   // BeginTransaction / JoinTransaction calls that succeeded
  StreamOpens = 2,         // successful stream opens
  StreamBytesRead = 3,     // bytes read through stream objects (wraps at 2^32)
  StreamBytesWritten = 4,  // bytes written through stream objects (wraps at 2^32)
  Backups = 5,             // successful PrepareBackup calls
  Restores = 6,            // successful Restore calls
  Checks = 7,              // Check calls that ran
  Copies = 8,              // items copied by the item copy service
  Failures = 9,            // data server and stream service operations that failed
  Count = 56,
};

void LibraryCount(LibraryCounter counter, uint32_t amount = 1);
void LibraryUncount(LibraryCounter counter, uint32_t amount = 1);
uint32_t LibraryCounterValue(LibraryCounter counter);

extern "C" {
// Fills counters[0..56) as above. 0 = done, 1 = counters is null.
uint16_t GetStatistics(uint32_t* counters);
// The library's original file name ("qs5.dll"), the name the object layer matches against the engine table.
extern const char16_t OriginalFileName[];
}
