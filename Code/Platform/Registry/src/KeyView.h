// What a key handle refers to: one key in one hive, or (below HKEY_CLASSES_ROOT) the same path in the user's
// and the machine's classes, read user first, written to one of them. Views are immutable once made, so handles
// share them across threads; every operation locks the hive it touches and is one transaction there.
#pragma once

#include "Hive.h"

#include <Registry/Registry.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class HiveSet;

struct KeyLocation {
  std::shared_ptr<Hive> hive;
  int64_t id = 0;                    // 0: the path does not exist in this hive (classes views only)
  std::vector<std::u16string> path;  // from the hive root; kept by classes views to create the key on write
};

struct KeyInfo {
  DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
  int64_t mtime = 0;
};

class KeyView {
 public:
  std::vector<KeyLocation> locs;  // reading order
  size_t writeAt = 0;             // the location that receives writes
  REGSAM access = 0;
  bool classes = false;
  bool usersRoot = false;  // HKEY_USERS: its subkeys are the users' hives
  std::shared_ptr<HiveSet> set;  // for usersRoot

  // Requested rights as granted: generic rights mapped, WOW64 bits dropped, MAXIMUM_ALLOWED = everything the
  // hive allows. ERROR_ACCESS_DENIED for write rights on a read-only hive.
  LONG Grant(REGSAM desired, REGSAM* granted) const;
  bool writable() const;

  LONG Open(std::u16string_view sub, REGSAM desired, std::shared_ptr<KeyView>* out) const;
  LONG Create(std::u16string_view sub, REGSAM desired, std::shared_ptr<KeyView>* out, DWORD* disposition) const;
  // Deletes sub (empty: this key); tree: with everything below, else it must have no subkeys. A null sub with
  // tree empties this key.
  LONG Delete(const char16_t* sub, bool tree) const;

  LONG QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* cbData) const;
  LONG GetValue(std::u16string_view name, DWORD* type, std::string* data) const;
  LONG SetValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData) const;
  LONG DeleteValue(std::u16string_view name) const;

  LONG KeyAt(DWORD index, HiveKeyEntry* entry) const;
  LONG ValueAt(DWORD index, HiveValueEntry* entry) const;
  LONG Info(KeyInfo* info) const;

 private:
  LONG Missing(LONG status) const;
  LONG WriteLocation(KeyLocation* loc) const;
  LONG OpenUser(const std::vector<std::u16string_view>& parts, REGSAM granted, std::shared_ptr<KeyView>* out) const;
  LONG MergedKeys(std::vector<HiveKeyEntry>* out) const;
  LONG MergedValues(std::vector<HiveValueEntry>* out) const;
};

// Splits "a\b\c" into components (empty ones skipped). ERROR_BAD_PATHNAME for a leading "\",
// ERROR_INVALID_PARAMETER for a component longer than 255 characters.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* parts);
