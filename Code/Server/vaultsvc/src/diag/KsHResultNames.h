// Symbolic names of the vault server's own HRESULTs, for the diagnostic texts.
#pragma once

#include <Base/Types.h>

#include <cstddef>

struct KsHResultName {
  LONG code;
  const char16_t* name;
};

// The records as written (unsorted); *count receives their number.
const KsHResultName* KsHResultNameRecords(size_t* count);
// The name of code, or null when the table has none. The table is sorted on the first call (safe when several
// threads make it at once) and searched by halving afterwards.
const char16_t* KsFindHResultName(HRESULT code);
