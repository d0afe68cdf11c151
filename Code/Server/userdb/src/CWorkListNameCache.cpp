#include "CWorkListNameCache.h"

#include "KsCacheExpiry.h"

#include <userdb/UserDatabase.h>

#include <Com/OleAuto.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Set once by the set-up on the main thread and kept to the end of the process (hosts on other threads may still
// read it), so it is never freed while the process runs; Destroy is for tests that run no host.
std::atomic<CWorkListNameCache*> instance_{nullptr};

}  // namespace

CWorkListNameCache* CWorkListNameCache::Instance() { return instance_.load(); }

void CWorkListNameCache::Create() {
  if (instance_.load()) return;
  instance_ = new CWorkListNameCache();
}

void CWorkListNameCache::Destroy() { delete instance_.exchange(nullptr); }

void CWorkListNameCache::Add(const std::u16string& key, Entry entry) {
  entry.expiry = KsCacheExpiryFromNow();
  std::unique_lock hold(lock_);
  entries_[key] = std::move(entry);
}

std::optional<CWorkListNameCache::Entry> CWorkListNameCache::Lookup(const std::u16string& key) {
  std::optional<Entry> found;
  {
    std::shared_lock hold(lock_);
    const auto at = entries_.find(key);
    if (at == entries_.end()) return std::nullopt;
    found = at->second;
  }
  if (!KsCacheExpired(found->expiry)) return found;
  RemoveKey(key);
  return std::nullopt;
}

void CWorkListNameCache::RemoveKey(const std::u16string& key) {
  std::unique_lock hold(lock_);
  entries_.erase(key);
}

void CWorkListNameCache::RemoveName(const std::u16string& name) {
  std::vector<std::u16string> keys;
  {
    std::shared_lock hold(lock_);
    for (const auto& [key, entry] : entries_)
      if (entry.name == name) keys.push_back(key);
  }
  if (keys.empty()) return;
  std::unique_lock hold(lock_);
  for (const auto& key : keys) entries_.erase(key);
}

size_t CWorkListNameCache::Size() {
  std::shared_lock hold(lock_);
  return entries_.size();
}

HRESULT KsWorkListNameCacheAdd(const OLECHAR* key, const OLECHAR* name, bool flag) {
  if (!key || !name) return E_FAIL;
  if (CWorkListNameCache* cache = CWorkListNameCache::Instance()) cache->Add(key, {name, flag, 0});
  return S_OK;
}

HRESULT KsWorkListNameCacheLookup(const OLECHAR* key, BSTR* name, bool* flag) {
  if (name) *name = nullptr;
  if (flag) *flag = false;
  if (!key || !name) return E_FAIL;
  CWorkListNameCache* cache = CWorkListNameCache::Instance();
  if (!cache) return S_FALSE;
  const auto entry = cache->Lookup(key);
  if (!entry) return S_FALSE;
  *name = SysAllocString(entry->name.c_str());
  if (!*name) return E_OUTOFMEMORY;
  if (flag) *flag = entry->flag;
  return S_OK;
}

HRESULT KsWorkListNameCacheRemoveName(const OLECHAR* name) {
  if (!name) return E_FAIL;
  if (CWorkListNameCache* cache = CWorkListNameCache::Instance()) cache->RemoveName(name);
  return S_OK;
}
