#include "KsCacheExpiry.h"

#include "KsProductKey.h"

#include <userdb/UserDatabase.h>

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <atomic>
#include <chrono>

namespace {

// Seconds between 1601-01-01 and the Unix epoch.
constexpr uint64_t kEpochDifferenceSeconds = 11'644'473'600ULL;

uint64_t SystemFileTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t units = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  return units + kEpochDifferenceSeconds * 10'000'000ULL;
}

std::atomic<uint64_t (*)()> clock_{nullptr};
// Concurrent first readers read the same value and store the same result: no lock is needed.
std::atomic<bool> timeoutRead_{false};
std::atomic<DWORD> timeout_{0};

}  // namespace

uint64_t KsCacheNow() {
  const auto clock = clock_.load();
  return clock ? clock() : SystemFileTime();
}

uint64_t KsCacheExpiryFromNow() {
  return KsCacheNow() + static_cast<uint64_t>(KsGetUserCacheTimeout()) * kFileTimeUnitsPerMinute;
}

bool KsCacheExpired(uint64_t expiry) { return KsGetUserCacheTimeout() != 0 && KsCacheNow() >= expiry; }

void KsSetCacheClock(uint64_t (*clock)()) { clock_ = clock; }

void KsForgetCacheTimeout() {
  timeoutRead_ = false;
  timeout_ = 0;
}

DWORD KsGetUserCacheTimeout() {
  if (!timeoutRead_.load()) {
    HKEY key = nullptr;
    DWORD minutes = 0;
    if (SUCCEEDED(KsOpenProductSubkey(u"\\OML", &key))) {
      minutes = KsReadDword(key, u"UserGroupCacheTimeout", 0);
      RegCloseKey(key);
    }
    timeout_ = minutes;
    timeoutRead_ = true;
  }
  return timeout_.load();
}
