#include "KsPrivilegeCache.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <Base/CvLockGuard.h>
#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <Base/WideString.h>

namespace {

struct Entry {
  KsPrivilegeCache::Key key;
  std::vector<GUID> stamp;
  VariantValue list;
};

struct State {
  CvMutex lock;
  std::vector<Entry> entries CV_GUARDED_BY(lock);
  uint64_t generation CV_GUARDED_BY(lock) = 0;
};

State& Shared() {
  static State* state = new State;  // lives to the end of the process: sections may end after static teardown
  return *state;
}

bool SameKey(const KsPrivilegeCache::Key& a, const KsPrivilegeCache::Key& b) {
  return a.enclosure == b.enclosure && a.names == b.names && a.vault == b.vault;
}

Entry* Lookup(State& state, const KsPrivilegeCache::Key& key) CV_REQUIRES(state.lock) {
  for (Entry& entry : state.entries) {
    if (SameKey(entry.key, key)) return &entry;
  }
  return nullptr;
}

}  // namespace

KsPrivilegeCache::Key KsPrivilegeCache::MakeKey(std::u16string_view vault, REFGUID enclosure,
                                                const std::vector<std::u16string_view>& names) {
  Key key{std::u16string(vault), enclosure, {}};
  for (std::u16string_view name : names) {
    key.names += CvToLower(name);
    key.names += u'\n';
  }
  return key;
}

uint64_t KsPrivilegeCache::Generation() {
  State& state = Shared();
  CvLockGuard hold(state.lock);
  return state.generation;
}

bool KsPrivilegeCache::Find(const Key& key, const std::vector<GUID>& stamp, VariantValue* list) {
  State& state = Shared();
  CvLockGuard hold(state.lock);
  const Entry* entry = Lookup(state, key);
  if (!entry || entry->stamp != stamp) return false;
  VariantValue copy;
  if (FAILED(VariantCopy(copy.Ptr(), &entry->list.Get()))) return false;
  *list = std::move(copy);
  return true;
}

void KsPrivilegeCache::Store(const Key& key, std::vector<GUID> stamp, const VARIANT& list, uint64_t generation) {
  VariantValue copy;
  if (FAILED(VariantCopy(copy.Ptr(), &list))) return;
  State& state = Shared();
  CvLockGuard hold(state.lock);
  if (state.generation != generation) return;  // a change came while the list was evaluated
  if (Entry* entry = Lookup(state, key)) {
    entry->stamp = std::move(stamp);
    entry->list = std::move(copy);
    return;
  }
  if (state.entries.size() >= kMaxEntries) state.entries.clear();
  state.entries.push_back(Entry{key, std::move(stamp), std::move(copy)});
}

void KsPrivilegeCache::AppendName(std::vector<GUID>* stamp, const char16_t* text, size_t length) {
  GUID head{};
  head.Data1 = text ? static_cast<DWORD>(length) : 0xFFFFFFFFu;  // a BSTR's length fits 32 bits
  stamp->push_back(head);
  if (!text) return;
  constexpr size_t kPerGuid = sizeof(GUID) / sizeof(char16_t);
  for (size_t at = 0; at < length; at += kPerGuid) {
    GUID chunk{};
    std::memcpy(&chunk, text + at, std::min(kPerGuid, length - at) * sizeof(char16_t));
    stamp->push_back(chunk);
  }
}

void KsPrivilegeCache::Forget(std::u16string_view vault) {
  State& state = Shared();
  CvLockGuard hold(state.lock);
  ++state.generation;
  std::erase_if(state.entries, [&](const Entry& entry) { return entry.key.vault == vault; });
}

void KsPrivilegeCache::Clear() {
  State& state = Shared();
  CvLockGuard hold(state.lock);
  ++state.generation;
  state.entries.clear();
}

size_t KsPrivilegeCache::EntryCount() {
  State& state = Shared();
  CvLockGuard hold(state.lock);
  return state.entries.size();
}
