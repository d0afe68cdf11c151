#include "CKSSidCache.h"

#include "KsProductRoot.h"

#include <Base/Time.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

std::vector<BYTE> SidBytes(PSID sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Copies text into a buffer of size characters: at most size - 1 characters and a terminator, the rest zeroed
// (nothing for a zero size).
void CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return;
  std::memset(buffer, 0, size * sizeof(OLECHAR));
  std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size - 1) * sizeof(OLECHAR));
}

DWORD ReadSidCacheTimeout() {
  DWORD minutes = 30;
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenProductKey(u"\\OML", &key))) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExW(key, u"SidCacheTimeOut", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS) {
      minutes = value;
    }
    RegCloseKey(key);
  }
  return minutes;
}

}  // namespace

CKSSidCache::CKSSidCache(KsSidLookupFunction lookup, KsTickFunction tick) : lookup_(lookup), tick_(tick) {}

size_t CKSSidCache::EntryCount() {
  CReaderLock hold(lock_);
  return entries_.size();
}

bool CKSSidCache::FindValid(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize,
                            PSID_NAME_USE use) {
  CReaderLock hold(lock_);
  std::vector<BYTE> wanted = SidBytes(sid);
  for (const Entry& entry : entries_) {
    if (entry.sid != wanted) continue;
    if (Expired(entry, tick_())) return false;
    CopyOut(entry.name, name, nameSize ? *nameSize : 0);
    CopyOut(entry.domain, domain, domainSize ? *domainSize : 0);
    if (use) *use = entry.use;
    return true;
  }
  return false;
}

void CKSSidCache::Store(PSID sid, const OLECHAR* name, const OLECHAR* domain, SID_NAME_USE use) {
  CWriterLock hold(lock_);
  DWORD now = tick_();
  try {
    Entry fresh{now, SidBytes(sid), use, name ? name : u"", domain ? domain : u""};
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.sid == fresh.sid; });
    if (same != entries_.end()) {
      *same = std::move(fresh);
      return;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return Expired(e, now); }),
                   entries_.end());
    entries_.push_back(std::move(fresh));
  } catch (const std::bad_alloc&) {
    // Not cached; the caller still has the name from the system.
  }
}

BOOL CKSSidCache::Lookup(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize,
                         PSID_NAME_USE use) {
  if (timeout_ != 0 && sid && FindValid(sid, name, nameSize, domain, domainSize, use)) return TRUE;
  if (!lookup_(nullptr, sid, name, nameSize, domain, domainSize, use)) return FALSE;
  if (timeout_ == 0) return TRUE;
  Store(sid, name, domain, use ? *use : SID_NAME_USE{});
  return TRUE;
}

void CKSSidCache::Clear() {
  CWriterLock exclusive(lock_);
  entries_.clear();
}

namespace {

CKSSidCache& ProcessSidCache() {
  static CKSSidCache* cache = new CKSSidCache(&LookupAccountSidW, &GetTickCount);  // lives for the process
  return *cache;
}

// Whether the process cache has its time-out from the registry: read at the first lookup (every lookup waits for
// it), again after a forget.
std::atomic<bool> g_timeoutRead{false};
std::mutex g_timeoutLock;

void ReadTimeoutOnce(CKSSidCache& cache) {
  if (g_timeoutRead.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(g_timeoutLock);
  if (g_timeoutRead.load(std::memory_order_relaxed)) return;
  cache.SetTimeout(ReadSidCacheTimeout());
  g_timeoutRead.store(true, std::memory_order_release);
}

}  // namespace

BOOL KsLookupAccountSid(PSID sid, LPWSTR name, LPDWORD nameSize, LPWSTR domain, LPDWORD domainSize,
                        PSID_NAME_USE use) {
  CKSSidCache& cache = ProcessSidCache();
  ReadTimeoutOnce(cache);
  return cache.Lookup(sid, name, nameSize, domain, domainSize, use);
}

void KsForgetSidCache() {
  ProcessSidCache().Clear();
  g_timeoutRead.store(false);
}
