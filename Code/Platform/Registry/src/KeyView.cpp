#include "KeyView.h"

#include "EnumCursors.h"
#include "HiveSet.h"

#include <Base/Errors.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <cstdint>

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
  size_t at = WriteIndex();
  return !usersRoot && at < locs.size() && !locs[at].hive->readOnly();
}

size_t KeyView::WriteIndex() const {
  // The classes root itself, and the classes only the machine has, are the machine's to change.
  if (classes && locs.size() > 1 && locs[0].id && locs[0].path.size() > 2) return 0;
  return writeAt;
}

size_t KeyView::CreateIndex() const {
  if (classes && locs[writeAt].id) return writeAt;  // the machine has the parent: every account sees the new key
  return WriteIndex();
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
  // Names under HKEY_USERS compare without case like any key's; the hive's file keeps its own spelling.
  const std::string wanted = RegistryUpperKey(parts[0]);
  for (const std::string& stored : set->UserSids()) {
    if (RegistryUpperKey(std::u16string(stored.begin(), stored.end())) == wanted) sid = stored;
  }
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
  while (!sub.empty() && sub[0] == u'\\') sub.remove_prefix(1);
  std::vector<std::u16string_view> parts;
  if (LONG status = SplitKeyPath(sub, &parts); status != ERROR_SUCCESS) return status;
  if (usersRoot && !parts.empty()) return OpenUser(parts, desired & ~(KEY_WOW64_RES), out);
  return Descend(parts, SIZE_MAX, 0, desired, out);
}

LONG KeyView::Descend(const std::vector<std::u16string_view>& parts, size_t knownAt, int64_t knownId,
                      REGSAM desired, std::shared_ptr<KeyView>* out) const {
  REGSAM granted = 0;
  auto view = std::make_shared<KeyView>(*this);
  view->locs.clear();
  bool found = false;
  for (size_t i = 0; i < locs.size(); ++i) {
    const KeyLocation& loc = locs[i];
    KeyLocation next{loc.hive, 0, {}};
    if (classes) {
      next.path = loc.path;
      next.path.insert(next.path.end(), parts.begin(), parts.end());
    }
    if (i == knownAt) {
      next.id = knownId;
    } else if (loc.id) {
      std::lock_guard lock(loc.hive->mutex());
      Hive::Transaction txn(*loc.hive, false);
      LONG status = Walk(*loc.hive, loc.id, parts, &next.id);
      if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
      if (status == ERROR_FILE_NOT_FOUND) next.id = 0;  // not the last part found on the way
      if (status == ERROR_SUCCESS) {
        bool exists = true;
        if (parts.empty()) status = loc.hive->KeyExists(loc.id, &exists);
        if (!exists) next.id = 0;
      }
    }
    found = found || next.id;
    if (next.id || classes) view->locs.push_back(std::move(next));
  }
  if (!found && !usersRoot) return Missing(ERROR_FILE_NOT_FOUND);
  if (LONG status = view->Grant(desired, &granted); status != ERROR_SUCCESS) return status;
  view->access = granted;
  *out = view;
  return ERROR_SUCCESS;
}

// The location at index at, which receives a write. A classes view whose key exists in neither hive any more
// refers to a deleted key.
LONG KeyView::LocationAt(size_t at, KeyLocation* loc) const {
  if (!writable() || locs[at].hive->readOnly()) return ERROR_ACCESS_DENIED;
  *loc = locs[at];
  return loc->id ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG KeyView::Live(std::shared_ptr<const KeyView>* out) const {
  auto view = std::make_shared<KeyView>(*this);
  for (KeyLocation& loc : view->locs) {
    std::lock_guard lock(loc.hive->mutex());
    Hive::Transaction txn(*loc.hive, false);
    if (txn.status() != ERROR_SUCCESS) return txn.status();
    LONG status = Walk(*loc.hive, Hive::kRootId, Views(loc.path), &loc.id);
    if (status == ERROR_FILE_NOT_FOUND) loc.id = 0;
    else if (status != ERROR_SUCCESS) return status;
  }
  *out = std::move(view);
  return ERROR_SUCCESS;
}

LONG KeyView::Create(std::u16string_view sub, std::u16string_view cls, REGSAM desired, std::shared_ptr<KeyView>* out,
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
  if (classes) {
    // Below HKEY_CLASSES_ROOT, what is missing is made beside the deepest part that exists, in its hive.
    for (size_t n = parts.size(); n > 0; --n) {
      std::vector<std::u16string_view> head(parts.begin(), parts.begin() + n), rest(parts.begin() + n, parts.end());
      std::shared_ptr<KeyView> existing;
      LONG status = Descend(head, SIZE_MAX, 0, 0, &existing);
      if (status == ERROR_SUCCESS) return existing->CreateBelow(rest, cls, desired, out, disposition);
      if (status != ERROR_FILE_NOT_FOUND) return status;
    }
  }
  return CreateBelow(parts, cls, desired, out, disposition);
}

LONG KeyView::CreateBelow(const std::vector<std::u16string_view>& parts, std::u16string_view cls, REGSAM desired,
                          std::shared_ptr<KeyView>* out, DWORD* disposition) const {
  const size_t at = CreateIndex();
  KeyLocation target;
  if (LONG status = LocationAt(at, &target); status != ERROR_SUCCESS) return status;
  bool created = false;
  int64_t id = 0;
  LONG status = WriteToLiveKey(target, [&](Hive& hive) {
    LONG s = WalkCreate(hive, target.id, parts, &id, &created);
    return s == ERROR_SUCCESS && created && !cls.empty() ? hive.SetKeyClass(id, cls) : s;
  });
  if (status != ERROR_SUCCESS) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return Descend(parts, at, id, desired, out);
}

LONG KeyView::Delete(const char16_t* sub, bool tree) const {
  std::vector<std::u16string_view> parts;
  if (sub) {
    if (LONG status = SplitKeyPath(sub, &parts); status != ERROR_SUCCESS) return status;
  }
  if (usersRoot) return ERROR_ACCESS_DENIED;
  bool emptySelf = tree && parts.empty();
  if (emptySelf && !(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!writable()) return ERROR_ACCESS_DENIED;
  size_t at = WriteIndex();
  if (classes && !parts.empty()) {
    // A class goes from the hive that has it, the user's first.
    for (size_t i = 0; i < locs.size(); ++i) {
      if (!locs[i].id) continue;
      std::lock_guard lock(locs[i].hive->mutex());
      int64_t id = 0;
      if (Walk(*locs[i].hive, locs[i].id, parts, &id) == ERROR_SUCCESS) {
        at = i;
        break;
      }
    }
  }
  const KeyLocation& target = locs[at];
  if (!target.id) return ERROR_FILE_NOT_FOUND;
  if (target.hive->readOnly()) return ERROR_ACCESS_DENIED;
  return WriteToLiveKey(target, [&](Hive& hive) {
    int64_t id = 0;
    LONG status = Walk(hive, target.id, parts, &id);
    if (status != ERROR_SUCCESS) return status;
    // A hive's root (or a classes view's Classes key reached without a subkey) cannot go.
    if (!emptySelf && (id == Hive::kRootId ||
                       (parts.empty() && !target.path.empty() && classes && target.path.size() <= 2))) {
      return static_cast<LONG>(ERROR_ACCESS_DENIED);
    }
    if (tree) return hive.DeleteSubtree(id, emptySelf);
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
  const KeyLocation& target = locs[WriteIndex()];
  if (!target.id) return ERROR_FILE_NOT_FOUND;
  return WriteToLiveKey(target, [&](Hive& hive) { return hive.DeleteValue(target.id, name); });
}

// Subkeys of every location, once each (the first location's spelling wins), in ascending upper-cased order.
LONG KeyView::MergedKeys(std::vector<HiveKeyEntry>* out) const {
  if (usersRoot) {
    for (const std::string& sid : set->UserSids()) out->push_back({std::u16string(sid.begin(), sid.end()), 0, {}});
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

LONG KeyView::KeyAt(DWORD index, HiveKeyEntry* entry, std::u16string* cls) const {
  if (!(access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  LONG status = ERROR_SUCCESS;
  if (usersRoot) {
    std::vector<HiveKeyEntry> keys;
    status = MergedKeys(&keys);
    if (status == ERROR_SUCCESS && index >= keys.size()) status = ERROR_NO_MORE_ITEMS;
    if (status == ERROR_SUCCESS) *entry = std::move(keys[index]);
  } else {
    status = FindKeyAt(index, entry);
  }
  if (status == ERROR_SUCCESS && cls) status = SubkeyClass(entry->name, cls);
  return status == ERROR_NO_MORE_ITEMS ? Missing(status) : status;
}

LONG KeyView::ValueAt(DWORD index, HiveValueEntry* entry) const {
  if (!(access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  LONG status = FindValueAt(index, entry);
  return status == ERROR_NO_MORE_ITEMS ? Missing(status) : status;
}

std::string KeyView::Enumeration(char kind) const {
  std::string name(1, kind);
  for (const KeyLocation& loc : locs) name += std::to_string(loc.hive->serial()) + ":" + std::to_string(loc.id) + ";";
  return name;
}

LONG KeyView::ChangeTokens(std::vector<uint64_t>* tokens) const {
  for (const KeyLocation& loc : locs) {
    uint64_t token = 0;
    if (loc.id) {
      std::lock_guard lock(loc.hive->mutex());
      if (LONG status = loc.hive->ChangeToken(&token); status != ERROR_SUCCESS) return status;
    }
    tokens->push_back(token);
  }
  return ERROR_SUCCESS;
}

// The first subkey at or after from (after it unless inclusive) over every location; on equal names the first
// location's spelling wins.
LONG KeyView::NextKey(std::string from, bool inclusive, HiveKeyEntry* entry) const {
  bool found = false;
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    HiveKeyEntry candidate;
    LONG status;
    {
      std::lock_guard lock(loc.hive->mutex());
      status = loc.hive->ChildFrom(loc.id, from, inclusive, 0, &candidate);
    }
    if (status == ERROR_NO_MORE_ITEMS) continue;
    if (status != ERROR_SUCCESS) return status;
    if (!found || candidate.uname < entry->uname) {
      *entry = std::move(candidate);
      found = true;
    }
  }
  return found ? ERROR_SUCCESS : ERROR_NO_MORE_ITEMS;
}

// The first value of location loc at or after seq from (after it unless inclusive) that no earlier location has,
// going on to the next locations; *at receives the location it came from.
LONG KeyView::NextValue(size_t loc, int64_t from, bool inclusive, HiveValueEntry* entry, size_t* at) const {
  for (; loc < locs.size(); ++loc, from = 0, inclusive = true) {
    const KeyLocation& here = locs[loc];
    if (!here.id) continue;
    for (;;) {
      LONG status;
      {
        std::lock_guard lock(here.hive->mutex());
        status = here.hive->ValueFrom(here.id, from, inclusive, 0, entry);
      }
      if (status == ERROR_NO_MORE_ITEMS) break;
      if (status != ERROR_SUCCESS) return status;
      bool shadowed = false;
      for (size_t k = 0; k < loc && !shadowed; ++k) {
        if (!locs[k].id) continue;
        std::lock_guard lock(locs[k].hive->mutex());
        if (status = locs[k].hive->HasValue(locs[k].id, entry->uname, &shadowed); status != ERROR_SUCCESS) return status;
      }
      if (!shadowed) {
        *at = loc;
        return ERROR_SUCCESS;
      }
      from = entry->seq;
      inclusive = false;
    }
  }
  return ERROR_NO_MORE_ITEMS;
}

LONG KeyView::FindKeyAt(DWORD index, HiveKeyEntry* entry) const {
  std::vector<uint64_t> tokens;
  if (LONG status = ChangeTokens(&tokens); status != ERROR_SUCCESS) return status;
  std::string name = Enumeration('k');
  EnumPosition position;
  LONG status;
  if (EnumCursors::Instance().Take(name, index, tokens, &position)) {
    status = NextKey(position.uname, position.index == index, entry);
  } else if (locs.size() == 1) {
    std::lock_guard lock(locs[0].hive->mutex());
    status = locs[0].hive->ChildFrom(locs[0].id, std::string(), true, index, entry);
  } else {
    status = NextKey(std::string(), true, entry);
    for (DWORD i = 0; i < index && status == ERROR_SUCCESS; ++i) status = NextKey(entry->uname, false, entry);
  }
  if (status == ERROR_SUCCESS) EnumCursors::Instance().Keep(name, {index, 0, 0, entry->uname, std::move(tokens)});
  return status;
}

LONG KeyView::FindValueAt(DWORD index, HiveValueEntry* entry) const {
  if (locs.size() == 1) return FindValueAtIn(locs[0], index, entry);
  std::vector<uint64_t> tokens;
  if (LONG status = ChangeTokens(&tokens); status != ERROR_SUCCESS) return status;
  std::string name = Enumeration('v');
  EnumPosition position;
  size_t at = 0;
  LONG status;
  if (EnumCursors::Instance().Take(name, index, tokens, &position)) {
    status = NextValue(position.loc, position.seq, position.index == index, entry, &at);
  } else if (locs.size() == 1) {
    std::lock_guard lock(locs[0].hive->mutex());
    status = locs[0].hive->ValueFrom(locs[0].id, 0, true, index, entry);
  } else {
    status = NextValue(0, 0, true, entry, &at);
    for (DWORD i = 0; i < index && status == ERROR_SUCCESS; ++i) status = NextValue(at, entry->seq, false, entry, &at);
  }
  if (status == ERROR_SUCCESS) EnumCursors::Instance().Keep(name, {index, at, entry->seq, {}, std::move(tokens)});
  return status;
}

// One location: the token and the read share one lock and one read transaction.
LONG KeyView::FindValueAtIn(const KeyLocation& loc, DWORD index, HiveValueEntry* entry) const {
  std::lock_guard lock(loc.hive->mutex());
  Hive::Transaction txn(*loc.hive, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  std::vector<uint64_t> tokens(1);
  if (LONG status = loc.hive->ChangeToken(&tokens[0]); status != ERROR_SUCCESS) return status;
  std::string name = Enumeration('v');
  EnumPosition position;
  LONG status;
  if (EnumCursors::Instance().Take(name, index, tokens, &position)) {
    status = loc.hive->ValueFrom(loc.id, position.seq, position.index == index, 0, entry);
  } else {
    status = loc.hive->ValueFrom(loc.id, 0, true, index, entry);
  }
  if (status == ERROR_SUCCESS) EnumCursors::Instance().Keep(name, {index, 0, entry->seq, {}, std::move(tokens)});
  return status;
}

LONG KeyView::SubkeyClass(const std::u16string& name, std::u16string* cls) const {
  cls->clear();
  for (const KeyLocation& loc : locs) {
    if (!loc.id) continue;
    std::lock_guard lock(loc.hive->mutex());
    int64_t child = 0;
    LONG status = loc.hive->FindChild(loc.id, name, &child);
    if (status == ERROR_FILE_NOT_FOUND) continue;
    return status == ERROR_SUCCESS ? loc.hive->KeyClass(child, cls) : status;
  }
  return ERROR_SUCCESS;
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
    if (status == ERROR_SUCCESS) status = hive.KeyClass(locs[0].id, &info->cls);
    if (status == ERROR_SUCCESS) status = hive.ChildClassStats(locs[0].id, &info->maxClassLen);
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
    DWORD maxClass = 0;
    if (loc.hive->ChildClassStats(loc.id, &maxClass) == ERROR_SUCCESS) {
      info->maxClassLen = std::max(info->maxClassLen, maxClass);
    }
    if (info->cls.empty()) loc.hive->KeyClass(loc.id, &info->cls);
  }
  return Missing(ERROR_SUCCESS);
}
