#include "KsStringCache.h"

#include "KsErrorTable.h"

#include <Com/OleAuto.h>
#include <Resources/Resources.h>
#include <Sync/Sync.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kGrowBy = 10;
constexpr int kBufferChars = 256;

// Two parallel arrays, ids ascending. Freed at process exit.
class StringCache {
 public:
  StringCache() { InitializeCriticalSectionAndSpinCount(&lock_, 4000); }
  ~StringCache() {
    Clear();
    DeleteCriticalSection(&lock_);
  }

  BSTR Load(UINT id) {
    EnterCriticalSection(&lock_);
    BSTR text = LoadLocked(id);
    LeaveCriticalSection(&lock_);
    return text;
  }

  UINT Count() { return Locked([this] { return count_; }); }
  UINT Capacity() { return Locked([this] { return capacity_; }); }

  void Clear() {
    EnterCriticalSection(&lock_);
    for (UINT i = 0; i < count_; ++i) SysFreeString(texts_[i]);
    std::free(ids_);
    std::free(texts_);
    ids_ = nullptr;
    texts_ = nullptr;
    count_ = capacity_ = 0;
    LeaveCriticalSection(&lock_);
  }

 private:
  template <typename F>
  UINT Locked(F f) {
    EnterCriticalSection(&lock_);
    UINT value = f();
    LeaveCriticalSection(&lock_);
    return value;
  }

  // The index of the first id >= id.
  UINT LowerBound(UINT id) const {
    UINT low = 0, high = count_;
    while (low < high) {
      UINT mid = low + (high - low) / 2;
      if (ids_[mid] < id) low = mid + 1; else high = mid;
    }
    return low;
  }

  bool Grow() {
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

  BSTR LoadLocked(UINT id) {
    UINT at = LowerBound(id);
    if (at < count_ && ids_[at] == id) return texts_[at];
    WCHAR buffer[kBufferChars];
    int length = LoadStringW(KsGetOwnModule(), id, buffer, kBufferChars);
    if (length <= 0) return nullptr;
    if (count_ + 1 >= capacity_ && !Grow()) return nullptr;
    BSTR text = SysAllocStringLen(buffer, static_cast<UINT>(length));
    if (!text) return nullptr;
    std::memmove(ids_ + at + 1, ids_ + at, (count_ - at) * sizeof(UINT));
    std::memmove(texts_ + at + 1, texts_ + at, (count_ - at) * sizeof(BSTR));
    ids_[at] = id;
    texts_[at] = text;
    ++count_;
    return text;
  }

  CRITICAL_SECTION lock_;
  UINT* ids_ = nullptr;
  BSTR* texts_ = nullptr;
  UINT count_ = 0;
  UINT capacity_ = 0;
};

StringCache& Cache() {
  static StringCache cache;  // one-time initialisation is thread-safe
  return cache;
}

}  // namespace

BSTR KsLoadStringCached(UINT id) { return Cache().Load(id); }
UINT KsStringCacheCount() { return Cache().Count(); }
UINT KsStringCacheCapacity() { return Cache().Capacity(); }
void KsClearStringCache() { Cache().Clear(); }
