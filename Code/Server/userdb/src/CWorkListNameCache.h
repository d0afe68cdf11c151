// The work-list name cache: for a lookup key (exact, case-sensitive), the work-list name the user database gave
// and that user's locked flag, until their expiry. It exists from the user database's set-up on (Create); before
// that every operation finds no cache.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

class CWorkListNameCache {
 public:
  struct Entry {
    std::u16string name;
    bool flag = false;
    uint64_t expiry = 0;
  };

  // The process's cache once created, else null.
  static CWorkListNameCache* Instance();
  static void Create();
  // Tests: back to the state before the set-up.
  static void Destroy();

  void Add(const std::u16string& key, Entry entry);
  std::optional<Entry> Lookup(const std::u16string& key);
  void RemoveKey(const std::u16string& key);
  void RemoveName(const std::u16string& name);
  size_t Size();

 private:
  std::shared_mutex lock_;
  std::unordered_map<std::u16string, Entry> entries_;
};
