// The object layer's clock: the current UTC time with sub-millisecond resolution, read from the precise system
// time (the engine's clock for commit moments), so that it is never behind a commit just made. Should the system
// clock tick coarsely, between two of its ticks the time is interpolated from the performance counter, starting
// from the pair (system time, counter) taken at the last tick any thread saw.
//
// Threads: any thread; the base pair is replaced as one unit, so a reader never interpolates a new system time
// with an old counter value.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <cstdint>

// The sources the clock reads (a seam: tests give their own). system: FILETIME count (100 ns since 1601, UTC);
// counter: performance counter; frequency: counter ticks per second (<= 0 means no counter).
struct KsClockSource {
  uint64_t (*system)(void* context);
  int64_t (*counter)(void* context);
  int64_t frequency;
  void* context;
};

// The base pair of one clock; both zero before the first reading.
struct KsClockBase {
  uint64_t systemTime = 0;
  int64_t counter = 0;
};

// QueryPerformanceFrequency, read once per process; -1 when it fails.
int64_t KsGetPerformanceFrequency();
// The current UTC time as a FILETIME count / as an OLE DATE (days since 1899-12-30 00:00 UTC).
uint64_t KsGetPreciseSystemFileTime();
DATE KsGetPreciseSystemDate();

// One reading of a clock over source, re-basing base (guarded inside) when the system time has ticked.
uint64_t KsReadPreciseFileTime(const KsClockSource& source, KsClockBase& base);
// FILETIME count -> OLE DATE (the subtraction in integers, then the division).
DATE KsFileTimeToDate(uint64_t fileTime);
