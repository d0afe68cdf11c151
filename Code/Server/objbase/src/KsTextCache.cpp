#include "KsTextCache.h"

#include <Com/OleAuto.h>
#include <Sync/Sync.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kGrowBy = 10;

}  // namespace

KsTextCache::KsTextCache(Source source) : source_(source) { InitializeCriticalSectionAndSpinCount(&lock_, 4000); }

KsTextCache::~KsTextCache() {
  Clear();
  DeleteCriticalSection(&lock_);
}

BSTR KsTextCache::Load(UINT id) {
  EnterCriticalSection(&lock_);
  BSTR text = LoadLocked(id);
  LeaveCriticalSection(&lock_);
  return text;
}

UINT KsTextCache::Count() {
  EnterCriticalSection(&lock_);
  UINT count = count_;
  LeaveCriticalSection(&lock_);
  return count;
}

UINT KsTextCache::Capacity() {
  EnterCriticalSection(&lock_);
  UINT capacity = capacity_;
  LeaveCriticalSection(&lock_);
  return capacity;
}

void KsTextCache::Clear() {
  EnterCriticalSection(&lock_);
  for (UINT i = 0; i < count_; ++i) SysFreeString(texts_[i]);
  std::free(ids_);
  std::free(texts_);
  ids_ = nullptr;
  texts_ = nullptr;
  count_ = capacity_ = 0;
  LeaveCriticalSection(&lock_);
}

// The index of the first id >= id.
UINT KsTextCache::LowerBound(UINT id) const {
  UINT low = 0, high = count_;
  while (low < high) {
    UINT mid = low + (high - low) / 2;
    if (ids_[mid] < id) low = mid + 1; else high = mid;
  }
  return low;
}

// Both arrays keep what they hold when the other cannot grow, so nothing cached is lost.
bool KsTextCache::Grow() {
  UINT capacity = capacity_ + kGrowBy;
  auto* ids = static_cast<UINT*>(std::realloc(ids_, capacity * sizeof(UINT)));
  if (!ids) return false;
  ids_ = ids;
  auto* texts = static_cast<BSTR*>(std::realloc(texts_, capacity * sizeof(BSTR)));
  if (!texts) return false;
  texts_ = texts;
  capacity_ = capacity;
  return true;
}

BSTR KsTextCache::LoadLocked(UINT id) {
  UINT at = LowerBound(id);
  if (at < count_ && ids_[at] == id) return texts_[at];
  BSTR text = source_ ? source_(id) : nullptr;
  if (!text) return nullptr;
  if (count_ + 1 >= capacity_ && !Grow()) {
    SysFreeString(text);
    return nullptr;
  }
  std::memmove(ids_ + at + 1, ids_ + at, (count_ - at) * sizeof(UINT));
  std::memmove(texts_ + at + 1, texts_ + at, (count_ - at) * sizeof(BSTR));
  ids_[at] = id;
  texts_[at] = text;
  ++count_;
  return text;
}
