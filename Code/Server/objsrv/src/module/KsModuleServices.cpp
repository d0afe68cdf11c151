#include "KsModuleServices.h"

#include <EventLog/EventLog.h>

KsModuleLocks::KsModuleLocks() {
  for (CRITICAL_SECTION* cs : {&context, &section[0], &section[1], &dataStore[0], &dataStore[1], &dataStore[2],
                               &exclusiveOpen, &behaviourRegistration, &classInformation, &server[0], &server[1]}) {
    InitializeCriticalSection(cs);
  }
}

KsModuleLocks::~KsModuleLocks() {
  for (CRITICAL_SECTION* cs : {&context, &section[0], &section[1], &dataStore[0], &dataStore[1], &dataStore[2],
                               &exclusiveOpen, &behaviourRegistration, &classInformation, &server[0], &server[1]}) {
    DeleteCriticalSection(cs);
  }
}

KsModuleLocks& KsGetModuleLocks() {
  static KsModuleLocks locks;
  return locks;
}

namespace {
// The locks exist before DllMain and before any other thread can ask for them.
[[maybe_unused]] KsModuleLocks& g_locksReady = KsGetModuleLocks();
}  // namespace

BOOL KsReportEvent(WORD stringCount, const OLECHAR** strings, DWORD eventId, WORD type) {
  HANDLE source = RegisterEventSourceW(nullptr, u"Kestrane OML");
  if (!source) return FALSE;
  BOOL written = ReportEventW(source, type, 0, eventId, nullptr, stringCount, 0, strings, nullptr);
  DeregisterEventSource(source);
  return written;
}

int KsCompareStringPointers(const void* a, const void* b) {
  const OLECHAR* left = *static_cast<const OLECHAR* const*>(a);
  const OLECHAR* right = *static_cast<const OLECHAR* const*>(b);
  for (;; ++left, ++right) {
    if (*left != *right) return *left < *right ? -1 : 1;
    if (*left == 0) return 0;
  }
}
