#include "KeyView.h"

#include "HiveSet.h"

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <algorithm>

namespace {

constexpr size_t kMaxComponent = 255;
constexpr REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Walks parts below start; ERROR_FILE_NOT_FOUND when one is missing. Called with the hive locked.
LONG Walk(Hive& hive, int64_t start, const std::vector<std::u16string_view>& parts, int64_t* id) {
  *id = start;
  for (auto part : parts) {
    if (LONG status = hive.FindChild(*id, part, id); status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// Walks parts below start, creating what is missing. Called with the hive locked inside a write transaction.
LONG WalkCreate(Hive& hive, int64_t start, const std::vector<std::u16string_view>& parts, int64_t* id,
                bool* created) {
  *id = start;
  for (auto part : parts) {
    LONG status = hive.FindChild(*id, part, id);
    if (status == ERROR_FILE_NOT_FOUND) {
      status = hive.CreateChild(*id, part, id);
      *created = true;
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

std::vector<std::u16string_view> Views(const std::vector<std::u16string>& path) {
  return {path.begin(), path.end()};
}

bool SameName(const std::u16string& a, const std::u16string& b) {
  return RegistryUpperKey(a) == RegistryUpperKey(b);
}

bool ValidSid(std::u16string_view sid) {
  if (sid.empty() || sid == u"." || sid == u"..") return false;
  return std::all_of(sid.begin(), sid.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-' ||
           c == u'_' || c == u'.';
  });
}

// Runs op(hive) in one write transaction on target's key, after checking that the key was not deleted meanwhile;
// commits only when op succeeds. op returns a Win32 code.
template <typename Op>
LONG WriteToLiveKey(const KeyLocation& target, Op op) {
  Hive& hive = *target.hive;
  std::lock_guard lock(hive.mutex());
  Hive::Transaction txn(hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  bool exists = false;
  LONG status = hive.KeyExists(target.id, &exists);
  if (status == ERROR_SUCCESS && !exists) status = ERROR_KEY_DELETED;
  if (status == ERROR_SUCCESS) status = op(hive);
  return status == ERROR_SUCCESS ? txn.Commit() : status;
}

// The first answer other than ERROR_FILE_NOT_FOUND of read(hive, id) over the locations in reading order.
template <typename Read>
LONG ReadFirst(const std::vector<KeyLocation>& locs, Read read) {
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::lock_guard lock(loc.hive->mutex());
    LONG status = read(*loc.hive, loc.id);
    if (status != ERROR_FILE_NOT_FOUND) return status;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string_view>* parts) {
  if (!path.empty() && path[0] == u'\\') return ERROR_BAD_PATHNAME;
  while (!path.empty()) {
    size_t cut = path.find(u'\\');
    std::u16string_view part = path.substr(0, cut);
    path = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
    if (part.size() > kMaxComponent) return ERROR_INVALID_PARAMETER;
    if (!part.empty()) parts->push_back(part);
  }
  return ERROR_SUCCESS;
}

bool KeyView::writable() const {
  return !usersRoot && writeAt < locs.size() && !locs[writeAt].hive->readOnly();
}

LONG KeyView::Grant(REGSAM desired, REGSAM* granted) const {
  REGSAM g = desired & ~(KEY_WOW64_RES | MAXIMUM_ALLOWED | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE |
                         GENERIC_ALL);
  if (desired & (GENERIC_READ | GENERIC_EXECUTE)) g |= KEY_READ;
  if (desired & GENERIC_WRITE) g |= KEY_WRITE;
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) g |= KEY_ALL_ACCESS;
  if (!writable() && (g & kWriteRights)) {
    if (!(desired & MAXIMUM_ALLOWED)) return ERROR_ACCESS_DENIED;
    g &= ~kWriteRights;
  }
  *granted = g;
  return ERROR_SUCCESS;
}

// A miss in every location: the value or subkey is missing, unless the key itself went away.
LONG KeyView::Missing(LONG status) const {
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::lock_guard lock(loc.hive->mutex());
    bool exists = false;
    LONG s = loc.hive->KeyExists(loc.id, &exists);
    if (s != ERROR_SUCCESS) return s;
    if (exists) return status;
  }
  return usersRoot ? status : ERROR_KEY_DELETED;
}

LONG KeyView::OpenUser(const std::vector<std::u16string_view>& parts, REGSAM granted,
                       std::shared_ptr<KeyView>* out) const {
  if (!ValidSid(parts[0])) return ERROR_FILE_NOT_FOUND;
  std::string sid(parts[0].begin(), parts[0].end());
  std::shared_ptr<Hive> hive;
  if (LONG status = set->User(sid, &hive); status != ERROR_SUCCESS) return status;
  std::vector<std::u16string_view> rest(parts.begin() + 1, parts.end());
  int64_t id = 0;
  LONG status;
  {
    std::lock_guard lock(hive->mutex());
    Hive::Transaction txn(*hive, false);
    status = Walk(*hive, Hive::kRootId, rest, &id);
  }
  if (status != ERROR_SUCCESS) return status;
  auto view = std::make_shared<KeyView>();
  view->locs.push_back({hive, id, {}});
  if (hive->readOnly() && (granted & kWriteRights)) return ERROR_ACCESS_DENIED;
  view->access = granted;
  *out = view;
  return ERROR_SUCCESS;
}

LONG KeyView::Open(std::u16string_view sub, REGSAM desired, std::shared_ptr<KeyView>* out) const {
  std::vector<std::u16string_view> parts;
  if (LONG status = SplitKeyPath(sub, &parts); status != ERROR_SUCCESS) return status;
  REGSAM granted = 0;
  if (usersRoot && !parts.empty()) return OpenUser(parts, desired & ~(KEY_WOW64_RES), out);
  auto view = std::make_shared<KeyView>(*this);
  view->locs.clear();
  bool found = false;
  for (const KeyLocation& loc : locs) {
    KeyLocation next{loc.hive, 0, {}};
    if (classes) {
      next.path = loc.path;
      next.path.insert(next.path.end(), parts.begin(), parts.end());
    }
    if (loc.id) {
      std::lock_guard lock(loc.hive->mutex());
      Hive::Transaction txn(*loc.hive, false);
      LONG status = Walk(*loc.hive, loc.id, parts, &next.id);
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
      if (status == ERROR_SUCCESS) {
        bool exists = true;
        if (parts.empty()) status = loc.hive->KeyExists(loc.id, &exists);
        if (!exists) next.id = 0;
        found = found || exists;
      }
    }
    if (next.id || classes) view->locs.push_back(std::move(next));
  }
  if (!found && !usersRoot) return Missing(ERROR_FILE_NOT_FOUND);
  if (LONG status = view->Grant(desired, &granted); status != ERROR_SUCCESS) return status;
  view->access = granted;
  *out = view;
  return ERROR_SUCCESS;
}

// The location that receives writes, created along its path first when a classes view lacks it there.
LONG KeyView::WriteLocation(KeyLocation* loc) const {
  if (!writable()) return ERROR_ACCESS_DENIED;
  *loc = locs[writeAt];
  if (loc->id) return ERROR_SUCCESS;
  Hive& hive = *loc->hive;
  std::lock_guard lock(hive.mutex());
  Hive::Transaction txn(hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  bool created = false;
  LONG status = WalkCreate(hive, Hive::kRootId, Views(loc->path), &loc->id, &created);
  return status == ERROR_SUCCESS ? txn.Commit() : status;
}

LONG KeyView::Create(std::u16string_view sub, REGSAM desired, std::shared_ptr<KeyView>* out,
                     DWORD* disposition) const {
  std::vector<std::u16string_view> parts;
  if (LONG status = SplitKeyPath(sub, &parts); status != ERROR_SUCCESS) return status;
  if (usersRoot) return parts.empty() ? Open(sub, desired, out) : ERROR_ACCESS_DENIED;
  if (!writable()) {
    // Nothing can be created in a read-only hive, but an existing key still opens.
    LONG status = Open(sub, desired, out);
    if (disposition && status == ERROR_SUCCESS) *disposition = REG_OPENED_EXISTING_KEY;
    return status == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : status;
  }
  KeyLocation target;
  if (LONG status = WriteLocation(&target); status != ERROR_SUCCESS) return status;
  bool created = false;
  int64_t id = 0;
  LONG status = WriteToLiveKey(target, [&](Hive& hive) {
    LONG s = WalkCreate(hive, target.id, parts, &id, &created);
    return s == ERROR_SUCCESS && created && !(access & KEY_CREATE_SUB_KEY) ? ERROR_ACCESS_DENIED : s;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return Open(sub, desired, out);
}

LONG KeyView::Delete(const char16_t* sub, bool tree) const {
  std::vector<std::u16string_view> parts;
  if (sub) {
    if (LONG status = SplitKeyPath(sub, &parts); status != ERROR_SUCCESS) return status;
  }
  if (usersRoot) return ERROR_ACCESS_DENIED;
  if (!sub && !(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!writable()) return ERROR_ACCESS_DENIED;
  const KeyLocation& target = locs[writeAt];
  if (!target.id) return ERROR_FILE_NOT_FOUND;
  return WriteToLiveKey(target, [&](Hive& hive) {
    int64_t id = 0;
    LONG status = Walk(hive, target.id, parts, &id);
    if (status != ERROR_SUCCESS) return status;
    // A hive's root (or a classes view's Classes key reached without a subkey) cannot go.
    if (sub && (id == Hive::kRootId ||
                (parts.empty() && !target.path.empty() && classes && target.path.size() <= 2))) {
      return static_cast<LONG>(ERROR_ACCESS_DENIED);
    }
    if (tree) return hive.DeleteSubtree(id, sub == nullptr);
    DWORD children = 0, longest = 0;
    status = hive.ChildStats(id, &children, &longest);
    if (status != ERROR_SUCCESS) return status;
    return children ? static_cast<LONG>(ERROR_ACCESS_DENIED) : hive.DeleteKey(id);
  });
}

LONG KeyView::QueryValue(std::u16string_view name, DWORD* type, BYTE* data, DWORD* cbData) const {
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LONG status = ReadFirst(locs, [&](Hive& hive, int64_t id) { return hive.ReadValue(id, name, type, data, cbData); });
  return status == ERROR_FILE_NOT_FOUND ? Missing(status) : status;
}

LONG KeyView::GetValue(std::u16string_view name, DWORD* type, std::string* data) const {
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LONG status = ReadFirst(locs, [&](Hive& hive, int64_t id) { return hive.GetValue(id, name, type, data); });
  return status == ERROR_FILE_NOT_FOUND ? Missing(status) : status;
}

LONG KeyView::SetValue(std::u16string_view name, DWORD type, const BYTE* data, DWORD cbData) const {
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  KeyLocation target;
  if (LONG status = WriteLocation(&target); status != ERROR_SUCCESS) return status;
  return WriteToLiveKey(target, [&](Hive& hive) { return hive.SetValue(target.id, name, type, data, cbData); });
}

LONG KeyView::DeleteValue(std::u16string_view name) const {
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!writable()) return ERROR_ACCESS_DENIED;
  const KeyLocation& target = locs[writeAt];
  if (!target.id) return ERROR_FILE_NOT_FOUND;
  return WriteToLiveKey(target, [&](Hive& hive) { return hive.DeleteValue(target.id, name); });
}

// Subkeys of every location, once each (the first location's spelling wins), in ascending upper-cased order.
LONG KeyView::MergedKeys(std::vector<HiveKeyEntry>* out) const {
  if (usersRoot) {
    for (const std::string& sid : set->UserSids()) out->push_back({std::u16string(sid.begin(), sid.end()), 0});
  }
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::vector<HiveKeyEntry> keys;
    {
      std::lock_guard lock(loc.hive->mutex());
      if (LONG status = loc.hive->Children(loc.id, &keys); status != ERROR_SUCCESS) return status;
    }
    for (auto& key : keys) {
      bool dup = std::any_of(out->begin(), out->end(), [&](const HiveKeyEntry& e) { return SameName(e.name, key.name); });
      if (!dup) out->push_back(std::move(key));
    }
  }
  std::stable_sort(out->begin(), out->end(), [](const HiveKeyEntry& a, const HiveKeyEntry& b) {
    return RegistryUpperKey(a.name) < RegistryUpperKey(b.name);
  });
  return ERROR_SUCCESS;
}

// Values of every location, once each (the first location's value wins), each location in creation order.
LONG KeyView::MergedValues(std::vector<HiveValueEntry>* out) const {
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::vector<HiveValueEntry> values;
    {
      std::lock_guard lock(loc.hive->mutex());
      if (LONG status = loc.hive->Values(loc.id, &values); status != ERROR_SUCCESS) return status;
    }
    for (auto& value : values) {
      bool dup = std::any_of(out->begin(), out->end(), [&](const HiveValueEntry& e) { return SameName(e.name, value.name); });
      if (!dup) out->push_back(std::move(value));
    }
  }
  return ERROR_SUCCESS;
}

LONG KeyView::KeyAt(DWORD index, HiveKeyEntry* entry) const {
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  LONG status = ERROR_SUCCESS;
  if (locs.size() == 1 && !usersRoot) {
    std::lock_guard lock(locs[0].hive->mutex());
    status = locs[0].hive->ChildAt(locs[0].id, index, entry);
  } else {
    std::vector<HiveKeyEntry> keys;
    status = MergedKeys(&keys);
    if (status == ERROR_SUCCESS && index >= keys.size()) status = ERROR_NO_MORE_ITEMS;
    if (status == ERROR_SUCCESS) *entry = std::move(keys[index]);
  }
  return status == ERROR_NO_MORE_ITEMS ? Missing(status) : status;
}

LONG KeyView::ValueAt(DWORD index, HiveValueEntry* entry) const {
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LONG status = ERROR_SUCCESS;
  if (locs.size() == 1) {
    std::lock_guard lock(locs[0].hive->mutex());
    status = locs[0].hive->ValueAt(locs[0].id, index, entry);
  } else {
    std::vector<HiveValueEntry> values;
    status = MergedValues(&values);
    if (status == ERROR_SUCCESS && index >= values.size()) status = ERROR_NO_MORE_ITEMS;
    if (status == ERROR_SUCCESS) *entry = std::move(values[index]);
  }
  return status == ERROR_NO_MORE_ITEMS ? Missing(status) : status;
}

LONG KeyView::Info(KeyInfo* info) const {
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (locs.size() == 1) {
    Hive& hive = *locs[0].hive;
    std::lock_guard lock(hive.mutex());
    Hive::Transaction txn(hive, false);
    LONG status = hive.KeyTime(locs[0].id, &info->mtime);
    if (status == ERROR_SUCCESS) status = hive.ChildStats(locs[0].id, &info->subKeys, &info->maxSubKeyLen);
    if (status == ERROR_SUCCESS) {
      status = hive.ValueStats(locs[0].id, &info->values, &info->maxValueNameLen, &info->maxValueLen);
    }
    return status;
  }
  std::vector<HiveKeyEntry> keys;
  std::vector<HiveValueEntry> values;
  LONG status = MergedKeys(&keys);
  if (status == ERROR_SUCCESS) status = MergedValues(&values);
  if (status != ERROR_SUCCESS) return status;
  info->subKeys = static_cast<DWORD>(keys.size());
  info->values = static_cast<DWORD>(values.size());
  for (const auto& k : keys) info->maxSubKeyLen = std::max<DWORD>(info->maxSubKeyLen, k.name.size());
  for (const auto& v : values) {
    info->maxValueNameLen = std::max<DWORD>(info->maxValueNameLen, v.name.size());
    info->maxValueLen = std::max<DWORD>(info->maxValueLen, v.data.size());
  }
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::lock_guard lock(loc.hive->mutex());
    int64_t mtime = 0;
    if (loc.hive->KeyTime(loc.id, &mtime) == ERROR_SUCCESS) info->mtime = std::max(info->mtime, mtime);
  }
  return Missing(ERROR_SUCCESS);
}
