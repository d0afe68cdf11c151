// Module services shared by the library's classes: the module-wide locks (ready before DllMain runs), the event-log
// writer of the "Kestrane OML" source and the comparison routine of sorted pointer tables.
#pragma once

#include "CRWLock.h"

#include <Base/Types.h>
#include <Sync/CriticalSection.h>

// The process-wide locks; each CRWLock here keeps its initial reference for the life of the process.
struct KsModuleLocks {
  KsModuleLocks();
  ~KsModuleLocks();
  KsModuleLocks(const KsModuleLocks&) = delete;
  KsModuleLocks& operator=(const KsModuleLocks&) = delete;

  CRITICAL_SECTION context;              // context objects
  CRITICAL_SECTION section[2];           // the lock helpers and the sections
  CRITICAL_SECTION dataStore[3];         // data-store operations
  CRITICAL_SECTION exclusiveOpen;        // exclusive opening of a data store
  CRWLock dataStoreState;                // the data-store state list
  CRITICAL_SECTION behaviourRegistration;
  CRITICAL_SECTION classInformation;     // the class security cache
  CRWLock security;                      // the sections' security caches
  CRITICAL_SECTION server[2];            // the server object's shared state
  CRWLock sidCache;
  CRWLock groupCache;
};

KsModuleLocks& KsGetModuleLocks();

// Registers the event source "Kestrane OML" on the local computer, reports one event (category 0, no SID, no
// data) and deregisters. FALSE with the last error when the source cannot be registered or the event not written.
BOOL KsReportEvent(WORD stringCount, const OLECHAR** strings, DWORD eventId, WORD type);

// For tables whose entries begin with a pointer to a wide string: code-unit comparison, -1, 0 or 1 (a prefix
// comes first). a and b point at the entries.
int KsCompareStringPointers(const void* a, const void* b);
