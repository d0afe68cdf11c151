// Expiry of the user-database caches: FILETIME units (100 ns since 1601, UTC), the time-out read once per process.
// The clock and the reading can be replaced by tests, which cannot wait for minutes to pass.
#pragma once

#include <Base/Types.h>

#include <cstdint>

constexpr uint64_t kFileTimeUnitsPerMinute = 600'000'000ULL;

uint64_t KsCacheNow();
// now + timeout minutes (the time-out widened before the multiplication).
uint64_t KsCacheExpiryFromNow();
// False when the time-out is 0: entries never expire, and no time is taken.
bool KsCacheExpired(uint64_t expiry);

// Tests: a clock of their own (null restores the system's), and forgetting the time-out read.
void KsSetCacheClock(uint64_t (*clock)());
void KsForgetCacheTimeout();
