#include "StoreKeptRows.h"

#include "KsModelIds.h"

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

// The roles of the links between the schema's and the contexts' own objects that every new object makes the object
// layer walk: a context to its sub-contexts and to its user contexts, the root to its meta store, a document type
// to its class.
constexpr const GUID* kKeptRoles[] = {&kKsSubContextLink, &kKsUserContextLink, &kKsMetaStoreLink,
                                      &kKsDocumentClassLink};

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

bool StoreKeptRows::KeepsLinks(const StoreLinkFilter& filter) {
  if (!filter.role || !(filter.parent || filter.child)) return false;
  for (const GUID* role : kKeptRoles) {
    if (*filter.role == *role) return true;
  }
  return false;
}

void StoreKeptRows::NoteWrite() { g_writes.fetch_add(1, std::memory_order_acq_rel); }

uint64_t StoreKeptRows::WriteGeneration() { return g_writes.load(std::memory_order_acquire); }

bool StoreKeptRows::NoWriteSince() {
  if (generation_ == WriteGeneration()) return true;
  Clear();
  return false;
}

bool StoreKeptRows::StillCurrent(uint64_t generation) {
  if (generation != generation_) {
    Clear();
    generation_ = generation;
  }
  return generation == WriteGeneration();  // else a write came during the read: the rows may be old already
}

namespace {

// Keeping is only a saving: a container grown past its bound starts over, and a failed allocation keeps nothing.
template <class Container, class Put>
void KeepBounded(Container& kept, Put put) {
  if (kept.size() >= kMostKept) kept.clear();
  try {
    put(kept);
  } catch (const std::bad_alloc&) {
    kept.clear();
  }
}

}  // namespace

const StoreKeptRows::Rows* StoreKeptRows::Find(const GUID& item, const std::u16string& key) {
  if (!NoWriteSince()) return nullptr;
  const auto found = rows_.find(std::make_pair(item, key));
  return found == rows_.end() ? nullptr : &found->second;
}

void StoreKeptRows::Keep(const GUID& item, const std::u16string& key, const Rows& rows, uint64_t generation) {
  if (!StillCurrent(generation)) return;
  KeepBounded(rows_, [&](auto& kept) { kept[std::make_pair(item, key)] = rows; });
  KeepBounded(described_, [&](auto& kept) { kept.insert(item); });
}

StoreKeptRows::LinkFilterKey StoreKeptRows::KeyOf(const StoreLinkFilter& filter) {
  const int fixed = (filter.parent ? 1 : 0) | (filter.child ? 2 : 0) | (filter.linkObject ? 4 : 0) |
                    (filter.liveOnly ? 8 : 0);
  return {fixed, filter.parent.value_or(GUID{}), filter.child.value_or(GUID{}), filter.linkObject.value_or(GUID{}),
          filter.role.value_or(GUID{})};
}

const StoreKeptRows::LinkRows* StoreKeptRows::FindLinks(const StoreLinkFilter& filter) {
  if (!NoWriteSince()) return nullptr;
  const auto found = links_.find(KeyOf(filter));
  return found == links_.end() ? nullptr : &found->second;
}

void StoreKeptRows::KeepLinks(const StoreLinkFilter& filter, const LinkRows& rows, uint64_t generation) {
  if (!StillCurrent(generation)) return;
  KeepBounded(links_, [&](auto& kept) { kept[KeyOf(filter)] = rows; });
  for (const auto& [key, link] : rows) {
    KeepBounded(described_, [&](auto& kept) { kept.insert({link.key.parent, link.key.child}); });
  }
}

const StoreItem* StoreKeptRows::FindItem(const GUID& id) {
  if (!NoWriteSince()) return nullptr;
  const auto found = items_.find(id);
  return found == items_.end() ? nullptr : &found->second;
}

void StoreKeptRows::KeepItem(const StoreItem& item, uint64_t generation) {
  if (StillCurrent(generation) && described_.count(item.id)) {
    KeepBounded(items_, [&](auto& kept) { kept[item.id] = item; });
  }
}

void StoreKeptRows::Clear() {
  rows_.clear();
  links_.clear();
  described_.clear();
  items_.clear();
}
