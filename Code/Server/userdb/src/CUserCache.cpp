#include "CUserCache.h"

#include "KsCacheExpiry.h"

#include <userdb/UserDatabase.h>

#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <mutex>

CUserCache& CUserCache::Instance() {
  static CUserCache cache;
  return cache;
}

void CUserCache::Add(const std::u16string& key, Entry entry) {
  entry.expiry = KsCacheExpiryFromNow();
  std::unique_lock hold(lock_);
  entries_[key] = std::move(entry);
}

std::optional<CUserCache::Entry> CUserCache::Lookup(const std::u16string& key) {
  std::optional<Entry> found;
  {
    std::shared_lock hold(lock_);
    const auto at = entries_.find(key);
    if (at == entries_.end()) return std::nullopt;
    found = at->second;
  }
  if (!KsCacheExpired(found->expiry)) return found;
  // A shared hold is never upgraded: whatever entry has the key by now goes, and the caller fills it again.
  Remove(key);
  return std::nullopt;
}

void CUserCache::Remove(const std::u16string& key) {
  std::unique_lock hold(lock_);
  entries_.erase(key);
}

size_t CUserCache::Size() {
  std::shared_lock hold(lock_);
  return entries_.size();
}

namespace {

HRESULT InvalidArgument() { return CvSetErrorInfo(E_INVALIDARG, u"UserCache", u"A required argument is missing."); }

}  // namespace

HRESULT KsUserCacheAdd(const OLECHAR* account, const KsUserInfo* record) {
  if (!account || !record || !record->accountName || !record->fullName || !record->displayName)
    return InvalidArgument();
  CUserCache::Instance().Add(account, {record->accountName, record->fullName, record->displayName, 0});
  return S_OK;
}

HRESULT KsUserCacheLookup(const OLECHAR* account, KsUserInfo* record) {
  if (!account || !record || record->accountName || record->fullName || record->displayName)
    return InvalidArgument();
  const auto entry = CUserCache::Instance().Lookup(account);
  if (!entry) return S_FALSE;
  record->accountName = SysAllocString(entry->accountName.c_str());
  record->fullName = SysAllocString(entry->fullName.c_str());
  record->displayName = SysAllocString(entry->displayName.c_str());
  if (record->accountName && record->fullName && record->displayName) return S_OK;
  SysFreeString(record->accountName);
  SysFreeString(record->fullName);
  SysFreeString(record->displayName);
  *record = KsUserInfo();
  return E_OUTOFMEMORY;
}

HRESULT KsUserCacheRemove(const OLECHAR* account) {
  if (!account) return E_INVALIDARG;
  CUserCache::Instance().Remove(account);
  return S_FALSE;
}
