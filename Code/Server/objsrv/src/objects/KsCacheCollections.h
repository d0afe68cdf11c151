// The process-wide "CacheCollections" switch: HKLM\<product root>\OML "CacheCollections" (REG_DWORD), read once
// per process on first use. A nonzero value, or a missing key or value, means on; zero means off.
// Threads: safe to call from any thread (the first reading is done once).
#pragma once

#include <Base/Types.h>

BOOL KsGetCacheCollections();
// Forgets the kept switch so that the next call reads the registry again (tests).
void KsForgetCacheCollections();
