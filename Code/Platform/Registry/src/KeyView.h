// What a key handle refers to: one key in one hive, or (below HKEY_CLASSES_ROOT) the same path in the user's
// and the machine's classes, read user first, written to one of them, and looked up again at each call (Live).
// Views are immutable once made, so handles share them across threads; every operation locks the hive it
// touches and is one transaction there.
#pragma once

#include "Hive.h"

#include <Registry/Registry.h>

#include <cstdint>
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
  DWORD subKeys = 0, maxSubKeyLen = 0, maxClassLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
  int64_t mtime = 0;
  std::u16string cls;
};

class KeyView {
 public:
  std::vector<KeyLocation> locs;  // reading order
  size_t writeAt = 0;             // the location that receives writes (classes views: see WriteIndex)
  REGSAM access = 0;
  bool classes = false;
  bool usersRoot = false;  // HKEY_USERS: its subkeys are the users' hives
  std::shared_ptr<HiveSet> set;  // for usersRoot

  // Requested rights as granted: generic rights mapped, WOW64 bits dropped, MAXIMUM_ALLOWED = everything the
  // hive allows. ERROR_ACCESS_DENIED for write rights on a read-only hive.
  LONG Grant(REGSAM desired, REGSAM* granted) const;
  bool writable() const;

  // A classes view as it is now: the user's and the machine's key looked up again by path, since either may
  // have appeared or gone since the handle was made.
  LONG Live(std::shared_ptr<const KeyView>* out) const;

  // A leading "\" is skipped.
  LONG Open(std::u16string_view sub, REGSAM desired, std::shared_ptr<KeyView>* out) const;
  // Creates what is missing of sub (a new key gets cls as its class) and opens it in the same transaction, so the
  // handle is made even when another process deletes the key at once. The parent handle's rights are not asked.
  LONG Create(std::u16string_view sub, std::u16string_view cls, REGSAM desired, std::shared_ptr<KeyView>* out,
              DWORD* disposition) const;
  // Deletes sub (empty: this key); tree: with everything below, else it must have no subkeys. A null or empty
  // sub with tree empties this key and keeps it.
  LONG Delete(const char16_t* sub, bool tree) const;

  LONG QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* cbData) const;
  LONG GetValue(std::u16string_view name, DWORD* type, std::string* data) const;
  LONG SetValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData) const;
  LONG DeleteValue(std::u16string_view name) const;

  // The index-th entry. Each step continues from the previous one of the same key when nothing was written
  // since, so enumerating costs the same per step whatever the index. cls, when given, receives the class.
  LONG KeyAt(DWORD index, HiveKeyEntry* entry, std::u16string* cls = nullptr) const;
  LONG ValueAt(DWORD index, HiveValueEntry* entry) const;
  LONG Info(KeyInfo* info) const;

 private:
  LONG Missing(LONG status) const;
  // Below HKEY_CLASSES_ROOT a key that exists in the user's classes is written there, else in the machine's.
  size_t WriteIndex() const;
  // Below HKEY_CLASSES_ROOT new subkeys go to the machine's classes wherever this key exists there (also when a
  // per-user copy exists), so that a machine registration made after a per-user one is still every account's;
  // per user only where the key exists per user alone (WriteIndex).
  size_t CreateIndex() const;
  LONG WriteLocation(KeyLocation* loc) const { return LocationAt(WriteIndex(), loc); }
  LONG LocationAt(size_t at, KeyLocation* loc) const;
  // A view of this key's subkey parts with the location at knownAt already known to be knownId (none: SIZE_MAX).
  LONG Descend(const std::vector<std::u16string_view>& parts, size_t knownAt, int64_t knownId, REGSAM desired,
               std::shared_ptr<KeyView>* out) const;
  // Creates parts below this key in its write location and opens the result.
  LONG CreateBelow(const std::vector<std::u16string_view>& parts, std::u16string_view cls, REGSAM desired,
                   std::shared_ptr<KeyView>* out, DWORD* disposition) const;
  std::string Enumeration(char kind) const;
  LONG ChangeTokens(std::vector<uint64_t>* tokens) const;
  LONG NextKey(std::string from, bool inclusive, HiveKeyEntry* entry) const;  // from by value: entry may hold it
  LONG NextValue(size_t loc, int64_t from, bool inclusive, HiveValueEntry* entry, size_t* at) const;
  LONG FindKeyAt(DWORD index, HiveKeyEntry* entry) const;
  LONG FindValueAt(DWORD index, HiveValueEntry* entry) const;
  LONG FindValueAtIn(const KeyLocation& loc, DWORD index, HiveValueEntry* entry) const;
  LONG SubkeyClass(const std::u16string& name, std::u16string* cls) const;
  LONG OpenUser(const std::vector<std::u16string_view>& parts, REGSAM granted, std::shared_ptr<KeyView>* out) const;
  LONG MergedKeys(std::vector<HiveKeyEntry>* out) const;
  LONG MergedValues(std::vector<HiveValueEntry>* out) const;
};

// Splits "a\b\c" into components (empty ones skipped). ERROR_BAD_PATHNAME for a leading "\",
// ERROR_INVALID_PARAMETER for a component longer than 255 characters.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* parts);
