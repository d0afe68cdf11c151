// The last list of groups that rights can be granted to, kept for a number of minutes so that the computer or the
// user database is not asked at every call. One caller at a time refreshes an expired list; the others go on
// receiving the previous one meanwhile. With a timeout of 0 nothing is kept and every caller builds the list.
//
// Any thread: readers share the lock, the replacement holds it alone, the claim of a refresh is serialised.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace repository {

class KsUserGroupCache {
 public:
  // The current time in 100-ns units.
  using Clock = std::function<uint64_t()>;

  explicit KsUserGroupCache(Clock now);
  ~KsUserGroupCache();
  KsUserGroupCache(const KsUserGroupCache&) = delete;
  KsUserGroupCache& operator=(const KsUserGroupCache&) = delete;

  // A copy of the kept list into *groups (initialised first) and S_OK while it is fresh, or while another caller
  // refreshes it; S_FALSE when the caller is to build the list (nothing kept, timeout 0, or the refresh of an
  // expired list claimed by this caller: *claimed true, and the caller ends it with Store or Abandon).
  HRESULT Get(DWORD timeoutMinutes, VARIANT* groups, bool* claimed);
  // Keeps a copy of groups (VT_ARRAY|VT_BSTR) for timeoutMinutes and ends a claimed refresh; with timeout 0 the
  // cache is left alone.
  HRESULT Store(DWORD timeoutMinutes, const VARIANT& groups);
  // Ends a claimed refresh that failed: the kept list and its expiry stay, the next caller tries again.
  void Abandon();

  // The process's cache, on the system clock.
  static KsUserGroupCache& Process();

 private:
  Clock now_;
  std::shared_mutex lock_;
  std::mutex claim_;
  SAFEARRAY* groups_ = nullptr;
  uint64_t expiry_ = 0;
  bool refreshing_ = false;
};

}  // namespace repository
