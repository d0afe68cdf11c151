// KsClassFactsCache: a process-wide cache of facts read from a class's item (Info, a counted object), keyed by
// the class ID, the vault's full name (two vaults whose classes share an ID never share facts) and the context
// path the facts were read along (empty for facts read without one).
//
// Threads: shared by every section of the process. A lookup holds Lock() from its Find to its Keep, engine reads
// of a miss included, so that two sections do not both read and keep one class; Forget and Clear take the lock
// themselves.
#pragma once

#include <Base/Guid.h>
#include <Com/ComPtr.h>

#include <mutex>
#include <string>
#include <vector>

template <typename Info>
class KsClassFactsCache {
 public:
  std::mutex& Lock() { return lock_; }

  // Under Lock(): the kept facts of the key, or none.
  ComPtr<Info> Find(const GUID& classId, const std::u16string& vault, const std::vector<GUID>& levels) const {
    for (const Entry& entry : entries_) {
      if (entry.classId == classId && entry.vault == vault && entry.levels == levels) return entry.info;
    }
    return ComPtr<Info>();
  }

  // Under Lock(): keeps info for the key. Throws std::bad_alloc.
  void Keep(const GUID& classId, std::u16string vault, std::vector<GUID> levels, const ComPtr<Info>& info) {
    entries_.push_back(Entry{classId, std::move(vault), std::move(levels), info});
  }

  // Forgets the facts of classId in every vault and along every path.
  void Forget(const GUID& classId) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.classId == classId; });
  }

  // Forgets everything.
  void Clear() {
    std::vector<Entry> released;  // released outside the lock
    {
      std::lock_guard<std::mutex> guard(lock_);
      released.swap(entries_);
    }
  }

 private:
  struct Entry {
    GUID classId;
    std::u16string vault;
    std::vector<GUID> levels;
    ComPtr<Info> info;
  };

  std::mutex lock_;
  std::vector<Entry> entries_;
};
