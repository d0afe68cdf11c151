#include "KsUserGroupCache.h"

#include <Com/OleAuto.h>

#include <chrono>

namespace repository {

namespace {

constexpr uint64_t kTicksPerMinute = 600000000ull;

uint64_t SystemNow() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count() /
                               100);
}

}  // namespace

KsUserGroupCache::KsUserGroupCache(Clock now) : now_(std::move(now)) {}

KsUserGroupCache::~KsUserGroupCache() {
  if (groups_) SafeArrayDestroy(groups_);
}

HRESULT KsUserGroupCache::Get(DWORD timeoutMinutes, VARIANT* groups, bool* claimed) {
  VariantInit(groups);
  *claimed = false;
  std::shared_lock<std::shared_mutex> shared(lock_);
  if (!groups_ || timeoutMinutes == 0) return S_FALSE;
  if (now_() >= expiry_) {
    std::lock_guard<std::mutex> claim(claim_);
    if (!refreshing_) {
      refreshing_ = true;
      *claimed = true;
      return S_FALSE;
    }
  }
  SAFEARRAY* copy = nullptr;
  const HRESULT hr = SafeArrayCopy(groups_, &copy);
  if (FAILED(hr)) return hr;
  groups->vt = VT_ARRAY | VT_BSTR;
  groups->parray = copy;
  return S_OK;
}

HRESULT KsUserGroupCache::Store(DWORD timeoutMinutes, const VARIANT& groups) {
  if (timeoutMinutes == 0) return S_OK;
  HRESULT hr = S_OK;
  {
    std::unique_lock<std::shared_mutex> exclusive(lock_);
    SAFEARRAY* copy = nullptr;
    hr = groups.vt == (VT_ARRAY | VT_BSTR) && groups.parray ? SafeArrayCopy(groups.parray, &copy) : E_INVALIDARG;
    if (SUCCEEDED(hr)) {
      if (groups_) SafeArrayDestroy(groups_);
      groups_ = copy;
      expiry_ = now_() + timeoutMinutes * kTicksPerMinute;
    }
  }
  Abandon();
  return hr;
}

void KsUserGroupCache::Abandon() {
  std::lock_guard<std::mutex> claim(claim_);
  refreshing_ = false;
}

KsUserGroupCache& KsUserGroupCache::Process() {
  static KsUserGroupCache cache(SystemNow);
  return cache;
}

}  // namespace repository
