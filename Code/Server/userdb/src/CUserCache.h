// The user cache: for an account name (exact, case-sensitive), the user's account, full and display names until
// their expiry. One process-wide instance; lookups share its lock, changes take it alone.
#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

class CUserCache {
 public:
  struct Entry {
    std::u16string accountName;
    std::u16string fullName;
    std::u16string displayName;
    uint64_t expiry = 0;
  };

  static CUserCache& Instance();

  void Add(const std::u16string& key, Entry entry);
  // The live entry of key; an expired one is removed (after the shared hold is given up) and reported missing.
  std::optional<Entry> Lookup(const std::u16string& key);
  void Remove(const std::u16string& key);
  size_t Size();

 private:
  std::shared_mutex lock_;
  std::unordered_map<std::u16string, Entry> entries_;
};
