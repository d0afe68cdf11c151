// The text that a vault consistency run adds to its report: the vault's counters before and after the run, the
// documents and versions, and the time the run took, read from the server's two-row array of counters.
#pragma once

#include <Base/CString.h>
#include <Com/AutomationTypes.h>

class ConsistencyReport {
 public:
  // What a failed run adds.
  static CString FailureText();
  // The counters' text; empty when result is no two-dimensional array of 32-bit integers.
  static CString CountersText(const VARIANT& result);
  // "[D days, ]HH hours, MM mins, SS secs" (days only from one day, hours only when above 0 within the day).
  static CString Elapsed(LONG seconds);
  // The line added after a clean-up of deleted static collections that unreferenced count documents.
  static CString CleanupText(LONG count);
};
