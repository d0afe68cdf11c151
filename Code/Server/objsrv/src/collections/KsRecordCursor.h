// The cursor rules shared by the record enumerators (links, attributes): how many records a Next of celt can take
// from the cursor, and Skip that stops at the end with S_FALSE.
#pragma once

#include <Base/Errors.h>

#include <algorithm>

// Records left after the cursor (0 when the cursor stands at or past the end).
inline ULONG KsRecordsLeft(ULONG cursor, ULONG count) { return cursor < count ? count - cursor : 0; }

// How many of celt a Next hands out.
inline ULONG KsRecordsToFetch(ULONG cursor, ULONG count, ULONG celt) {
  return std::min(celt, KsRecordsLeft(cursor, count));
}

// Moves the cursor celt records on; past the end it stops at the end and answers S_FALSE.
inline HRESULT KsSkipRecords(ULONG* cursor, ULONG count, ULONG celt) {
  if (celt > KsRecordsLeft(*cursor, count)) {
    *cursor = count;
    return S_FALSE;
  }
  *cursor += celt;
  return S_OK;
}
