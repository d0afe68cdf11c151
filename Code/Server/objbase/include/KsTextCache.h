// A process-wide cache of string-table texts by id: the property-set and property names that wrappers look up on
// every property access. Each module keeps one over its own source of texts (the object layer: its own module's
// resources; the vault server: its own string table), never a language library.
//
// Threads: safe from any thread (one critical section, spin count 4000). The cached texts are shared read-only and
// live until Clear.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Sync/CriticalSection.h>

class KsTextCache {
 public:
  // The text of id from the module's source as a new BSTR (at most 255 characters), or null.
  using Source = BSTR (*)(UINT id);

  explicit KsTextCache(Source source);
  ~KsTextCache();
  KsTextCache(const KsTextCache&) = delete;
  KsTextCache& operator=(const KsTextCache&) = delete;

  // The text of id, owned by the cache (the same pointer on every call), or null when the source has no such text
  // or the cache cannot grow.
  BSTR Load(UINT id);
  UINT Count();
  UINT Capacity();
  // Frees every cached text and the arrays. Only when no caller still holds a cached text (tests).
  void Clear();

 private:
  UINT LowerBound(UINT id) const;
  bool Grow();
  BSTR LoadLocked(UINT id);

  Source source_;
  CRITICAL_SECTION lock_;
  // Two parallel arrays, ids ascending; room grows by 10 entries, one always stays free.
  UINT* ids_ = nullptr;
  BSTR* texts_ = nullptr;
  UINT count_ = 0;
  UINT capacity_ = 0;
};
