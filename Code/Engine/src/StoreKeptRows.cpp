#include "StoreKeptRows.h"

#include <atomic>
#include <new>
#include <string_view>

namespace {

std::atomic<uint64_t> g_writes{1};

// Enough for the definitions a unit of work reads again and again; a read of many items' names starts over.
constexpr size_t kMostKept = 4096;

constexpr std::u16string_view kKeptSets[] = {u"CLASSPROPERTYSET.", u"PROPERTYDEFPROPERTYSET.",
                                             u"STORAGEPROPERTYSET.", u"CONTEXTPROPERTYSET.",
                                             u"KSDOCUMENTTYPEPROPERTYSET."};
constexpr std::u16string_view kKeptNames[] = {u"COMMONPROPERTYSET._INTERNALNAME", u"_USER_CONTEXT",
                                              u"_PROPERTY_LOCATION", u"_CLASS_PROPERTYDEF",
                                              u"__COMPLEXLOOKUPVALUELINKROLE"};

}  // namespace

bool StoreKeptRows::Keeps(const std::u16string& key) {
  const std::u16string_view view(key);
  for (std::u16string_view name : kKeptNames) {
    if (view == name) return true;
  }
  for (std::u16string_view set : kKeptSets) {
    if (view.substr(0, set.size()) == set) return true;
  }
  return false;
}

void StoreKeptRows::NoteWrite() { g_writes.fetch_add(1, std::memory_order_acq_rel); }

uint64_t StoreKeptRows::WriteGeneration() { return g_writes.load(std::memory_order_acquire); }

const StoreKeptRows::Rows* StoreKeptRows::Find(const GUID& item, const std::u16string& key) {
  if (generation_ != WriteGeneration()) {
    Clear();
    return nullptr;
  }
  const auto found = rows_.find(std::make_pair(item, key));
  return found == rows_.end() ? nullptr : &found->second;
}

void StoreKeptRows::Keep(const GUID& item, const std::u16string& key, const Rows& rows, uint64_t generation) {
  if (generation != generation_) {
    Clear();
    generation_ = generation;
  }
  if (generation != WriteGeneration()) return;  // a write came during the read: these rows may be old already
  if (rows_.size() >= kMostKept) rows_.clear();
  try {
    rows_[std::make_pair(item, key)] = rows;
  } catch (const std::bad_alloc&) {
    rows_.clear();  // keeping is only a saving
  }
}

void StoreKeptRows::Clear() { rows_.clear(); }
