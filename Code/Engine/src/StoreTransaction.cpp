// StoreTransaction: reads through the transaction's view (committed rows at the read moment overlaid by the
// pending change set) and writes into the change set; Commit applies the set in one transaction of the back end
// (StoreRows).
#include "Store.h"
#include "ItemReadAhead.h"
#include "StoreKeptRows.h"
#include "StoreRows.h"
#include "StoreSpill.h"

#include <Com/AutomationTypes.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <set>

namespace {

const GUID kNull{};

HRESULT Fail(HRESULT hr, const char16_t* text) { return CvSetErrorInfo(hr, u"Engine", text); }

// The row that decides visibility through the path: the deepest level of the path holding one, else the
// context-free row.
template <typename Row>
const Row* PickVisible(const std::map<GUID, Row>& rows, const StorePath& path) {
  for (size_t i = path.size(); i-- > 0;) {
    auto it = rows.find(path[i]);
    if (it != rows.end()) return &it->second;
  }
  auto it = rows.find(kNull);
  return it != rows.end() ? &it->second : nullptr;
}

bool Matches(const StoreLinkFilter& f, const StoreLinkKey& k) {
  return (!f.parent || *f.parent == k.parent) && (!f.child || *f.child == k.child) &&
         (!f.linkObject || *f.linkObject == k.linkObject) && (!f.role || *f.role == k.role);
}

StoreLinkFilter Exactly(const StoreLinkKey& key) {
  StoreLinkFilter f;
  f.parent = key.parent;
  f.child = key.child;
  f.linkObject = key.linkObject;
  f.role = key.role;
  f.liveOnly = false;
  return f;
}

}  // namespace

// ---- state ------------------------------------------------------------------------------------------

StoreTransaction::~StoreTransaction() {
  if (!ended_) Abort();
}

Moment StoreTransaction::BaseMoment() const { return (history_ || base_ != 0) ? base_ : StoreNow(); }

Moment StoreTransaction::TransactionMoment() {
  if (coordinator_) return coordinator_->TransactionMoment();
  if (history_) return base_;
  // Above every commit the transaction may have read: those before its begin, its own flushes, and the others this
  // Store has read or made since (a provisional stamp, replaced at the commit: no read of its own for it).
  if (pending_ == 0) {
    pending_ = std::max(StoreNow(), std::max(begun_, store_->KnownLastMoment()) + kStoreMomentStep);
  }
  return pending_;
}

StoreTransaction::ChangeSet& StoreTransaction::Set() { return coordinator_ ? coordinator_->changes_ : changes_; }

const StoreTransaction::ChangeSet& StoreTransaction::Changes() const {
  return coordinator_ ? coordinator_->changes_ : changes_;
}

bool StoreTransaction::HasChanges() const {
  const ChangeSet& c = Changes();
  return !c.items.empty() || !c.attrs.empty() || !c.links.empty() || !c.counterResets.empty() || c.spill;
}

// ---- the change set's maps and spill ---------------------------------------------------------------------

namespace {

// Enough rows that a transaction of ordinary size, up to a bulk creation of about ten thousand items with ten
// values each, never spills; few enough that the maps stay near what SQLite's own page cache grows by for the same
// rows (about 170 bytes a row of numbers, some 20 MB in all). The texts and byte arrays the rows hold are bounded
// apart, so that large values spill sooner.
constexpr size_t kSpillRows = 131072;
constexpr size_t kSpillValueBytes = size_t{16} << 20;
std::atomic<size_t> g_spillRows{kSpillRows};

}  // namespace

void StoreSetSpillRows(size_t rows) { g_spillRows = rows ? rows : kSpillRows; }

namespace {

// The entries of a map, in another order.
template <typename Map, typename Less>
std::vector<const typename Map::value_type*> InOrder(const Map& map, Less less) {
  std::vector<const typename Map::value_type*> out;
  out.reserve(map.size());
  for (const auto& e : map) out.push_back(&e);
  std::stable_sort(out.begin(), out.end(), [&](const auto* a, const auto* b) { return less(*a, *b); });
  return out;
}

}  // namespace

HRESULT StoreTransaction::SpillIfLarge() {
  const ChangeSet& c = Changes();
  return c.items.size() + c.attrs.size() + c.links.size() < g_spillRows && c.valueBytes < kSpillValueBytes
             ? S_OK
             : SpillAll();
}

HRESULT StoreTransaction::SpillAll() {
  ChangeSet& c = Set();
  if (!c.spill) {
    std::unique_ptr<StoreSpill> made;
    HRESULT hr = StoreSpill::Open(&made);
    if (FAILED(hr)) return hr;
    c.spill = std::move(made);
  }
  StoreSpill& spill = *c.spill;
  // In the spill's order of IDs, not the maps', so that the rows of items just made append to its tables.
  const auto before = StoreSpill::KeyBefore;
  const auto items = InOrder(c.items, [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  const auto attrs = InOrder(c.attrs, [&](const auto& a, const auto& b) {
    return before(std::get<0>(a.first), std::get<0>(b.first));  // one item's few rows stay in the maps' order
  });
  const auto links = InOrder(c.links, [&](const auto& a, const auto& b) {
    const StoreLinkKey &x = std::get<0>(a.first), &y = std::get<0>(b.first);
    const GUID* xs[] = {&x.parent, &x.child, &x.linkObject, &x.role, &std::get<1>(a.first)};
    const GUID* ys[] = {&y.parent, &y.child, &y.linkObject, &y.role, &std::get<1>(b.first)};
    for (size_t k = 0; k < std::size(xs); ++k) {
      if (*xs[k] != *ys[k]) return before(*xs[k], *ys[k]);
    }
    return false;
  });
  HRESULT hr = S_OK;
  for (auto it = items.begin(); SUCCEEDED(hr) && it != items.end(); ++it) {
    hr = spill.PutItem((*it)->first, (*it)->second);
  }
  for (auto it = attrs.begin(); SUCCEEDED(hr) && it != attrs.end(); ++it) {
    hr = spill.PutAttribute(std::get<0>((*it)->first), std::get<1>((*it)->first), (*it)->second);
  }
  for (auto it = links.begin(); SUCCEEDED(hr) && it != links.end(); ++it) hr = spill.PutLink((*it)->second);
  if (FAILED(hr)) return hr;  // rows written twice are alike: the maps still hold them all
  c.items.clear();
  c.attrs.clear();
  c.attrsByKey.clear();
  c.textsByKey.clear();
  c.othersByKey.clear();
  c.keyIndexed = false;
  c.valueBytes = 0;
  c.links.clear();
  c.linksByChild.clear();
  return S_OK;
}

HRESULT StoreTransaction::FindPendingItem(const GUID& id, bool* found, std::optional<StoreItem>* out) {
  // The zero ID stands for "none" (a link without a link object): it is never an item, and the links' purge
  // check asks about it for every link.
  if (id == kNull) {
    *found = false;
    return S_OK;
  }
  const ChangeSet& c = Changes();
  auto it = c.items.find(id);
  *found = it != c.items.end();
  if (*found) {
    *out = it->second;
    return S_OK;
  }
  return c.spill ? c.spill->FindItem(id, found, out) : S_OK;
}

HRESULT StoreTransaction::OverlayAttributes(const GUID& item, const std::u16string* key, const AttributeRowFn& fn) {
  const ChangeSet& c = Changes();
  if (c.spill) {
    HRESULT hr = c.spill->ForEachAttribute(&item, key, [&](const GUID&, const std::u16string& k, const StoreAttribute& a) {
      fn(k, a);
    });
    if (FAILED(hr)) return hr;
  }
  for (auto it = c.attrs.lower_bound({item, key ? *key : std::u16string(), kNull});
       it != c.attrs.end() && std::get<0>(it->first) == item && (!key || std::get<1>(it->first) == *key); ++it) {
    fn(std::get<1>(it->first), it->second);
  }
  return S_OK;
}

HRESULT StoreTransaction::ForEachPendingItemWithAttribute(const std::u16string& key,
                                                          const std::function<void(const GUID&)>& fn) {
  const ChangeSet& c = Changes();
  if (c.spill) {
    HRESULT hr = c.spill->ForEachItemWithKey(key, fn);
    if (FAILED(hr)) return hr;
  }
  for (const auto& [row, a] : c.attrs) {
    if (std::get<1>(row) == key) fn(std::get<0>(row));
  }
  return S_OK;
}

HRESULT StoreTransaction::ForEachPendingItemWithText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                                     const std::function<bool(const StoreValue&)>& keep,
                                                     const std::function<void(const GUID&)>& fn) {
  const ChangeSet& c = Changes();
  if (c.spill) {
    HRESULT hr = c.spill->ForEachItemWithKeyText(key, texts, fn);
    if (FAILED(hr)) return hr;
  }
  ForEachNewestItemWithText(key, texts, keep, fn);
  return S_OK;
}

HRESULT StoreTransaction::ForEachPendingItemWithPrefix(const std::u16string& key,
                                                       const std::vector<std::u16string>& prefixes,
                                                       const std::function<bool(const StoreValue&)>& keep,
                                                       const std::function<void(const GUID&)>& fn) {
  const ChangeSet& c = Changes();
  if (c.spill) {
    HRESULT hr = c.spill->ForEachItemWithKeyPrefix(key, prefixes, fn);
    if (FAILED(hr)) return hr;
  }
  ForEachNewestItemWith(key, keep, fn);
  return S_OK;
}

void StoreTransaction::ForEachNewestItemWith(const std::u16string& key, const std::function<bool(const StoreValue&)>& keep,
                                             const std::function<void(const GUID&)>& fn) {
  IndexByKey();
  const ChangeSet& c = Changes();
  for (auto it = c.attrsByKey.lower_bound({key, kNull}); it != c.attrsByKey.end() && std::get<0>(*it) == key; ++it) {
    if (NewestRowKept(std::get<1>(*it), key, keep)) fn(std::get<1>(*it));
  }
}

namespace {

// The hash of a text with ASCII letters folded: texts equal as the lookups compare them share it.
size_t FoldedTextHash(const std::u16string& text) {
  std::u16string folded = text;
  for (char16_t& ch : folded) {
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  }
  return std::hash<std::u16string>{}(folded);
}

// A row's entries in the change set's indexes by name key: every row in attrsByKey, a row not removed also by its
// value (a removed row is never kept by a lookup).
template <typename ChangeSet>
void AddToKeyIndexes(ChangeSet& c, const GUID& item, const std::u16string& key, const GUID& level,
                     const StoreAttribute& a) {
  c.attrsByKey.insert({key, item});
  if (a.removed) return;
  if (a.value.vt == VT_BSTR) {
    c.textsByKey.insert({key, FoldedTextHash(a.value.s), item, level});
  } else {
    c.othersByKey.insert({key, item, level});
  }
}

}  // namespace

void StoreTransaction::ForEachNewestItemWithText(const std::u16string& key, const std::vector<std::u16string>& texts,
                                                 const std::function<bool(const StoreValue&)>& keep,
                                                 const std::function<void(const GUID&)>& fn) {
  IndexByKey();
  const ChangeSet& c = Changes();
  std::set<GUID> candidates;  // in the order of IDs, as the scan of every row of the name gives them
  for (const std::u16string& text : texts) {
    const size_t hash = FoldedTextHash(text);
    for (auto it = c.textsByKey.lower_bound({key, hash, kNull, kNull});
         it != c.textsByKey.end() && std::get<0>(*it) == key && std::get<1>(*it) == hash; ++it) {
      candidates.insert(std::get<2>(*it));
    }
  }
  for (auto it = c.othersByKey.lower_bound({key, kNull, kNull}); it != c.othersByKey.end() && std::get<0>(*it) == key;
       ++it) {
    candidates.insert(std::get<1>(*it));
  }
  for (const GUID& item : candidates) {
    if (NewestRowKept(item, key, keep)) fn(item);
  }
}

bool StoreTransaction::NewestRowKept(const GUID& item, const std::u16string& key,
                                     const std::function<bool(const StoreValue&)>& keep) {
  const ChangeSet& c = Changes();
  for (auto row = c.attrs.lower_bound({item, key, kNull});
       row != c.attrs.end() && std::get<0>(row->first) == item && std::get<1>(row->first) == key; ++row) {
    if (!row->second.removed && keep(row->second.value)) return true;
  }
  return false;
}

void StoreTransaction::IndexByKey() {
  ChangeSet& c = Set();
  if (c.keyIndexed) return;
  for (const auto& [row, a] : c.attrs) {
    const auto& [item, key, level] = row;
    AddToKeyIndexes(c, item, key, level, a);
  }
  c.keyIndexed = true;
}

void StoreTransaction::PutAttributeRow(const GUID& item, const std::u16string& key, const GUID& level,
                                       const StoreAttribute& a) {
  ChangeSet& c = Set();
  if (!IsNewItem(item)) ++c.olderItemAttributeRows;
  c.valueBytes += sizeof(char16_t) * (key.size() + a.name.size() + a.value.s.size()) + a.value.bytes.size();
  StoreAttribute& row = c.attrs[{item, key, level}];
  if (!c.keyIndexed) {
    row = a;
    return;
  }
  if (!row.removed) {  // the row's former value (or the fresh row's none) leaves the indexes
    if (row.value.vt == VT_BSTR) {
      c.textsByKey.erase({key, FoldedTextHash(row.value.s), item, level});
    } else {
      c.othersByKey.erase({key, item, level});
    }
  }
  row = a;
  AddToKeyIndexes(c, item, key, level, a);
}

bool StoreTransaction::HasPendingChanges(const GUID& id, const std::u16string& key) {
  bool found = false;
  std::optional<StoreItem> item;
  if (FAILED(FindPendingItem(id, &found, &item)) || found) return true;
  OverlayAttributes(id, &key, [&](const std::u16string&, const StoreAttribute&) { found = true; });
  return found;
}

size_t StoreTransaction::WorkDepth() const { return work_.size(); }

HRESULT StoreTransaction::CheckOpen() const {
  if (ended_) return Fail(E_UNEXPECTED, u"The transaction has ended.");
  if (coordinator_ && coordinator_->ended_) return Fail(E_UNEXPECTED, u"The coordinating transaction has ended.");
  return S_OK;
}

HRESULT StoreTransaction::RefuseInHistory() {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  if (history_) return Fail(E_ACCESSDENIED, u"A transaction at a past moment cannot change data.");
  return S_OK;
}

Moment StoreTransaction::ResolveMoment(Moment moment) const {
  return (moment <= 0 || moment >= kStoreForever) ? ReadMoment() : moment;
}

// ---- commit, abort, brackets ---------------------------------------------------------------------------

HRESULT StoreTransaction::Commit() {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  if (!coordinator_ && !history_) {
    hr = ApplyChanges();
    if (FAILED(hr)) return hr;  // the transaction stays open; the caller may retry or abort
  }
  work_.clear();
  ended_ = true;
  return S_OK;
}

HRESULT StoreTransaction::Abort() {
  if (ended_) return S_OK;
  if (!coordinator_) changes_ = ChangeSet{};
  if (!coordinator_ && hook_) hook_->Drop();
  pending_ = 0;
  work_.clear();
  ended_ = true;
  return S_OK;
}

HRESULT StoreTransaction::Flush() {
  HRESULT hr = CheckOpen();
  if (FAILED(hr) || history_) return hr;
  StoreTransaction& root = coordinator_ ? *coordinator_ : *this;
  hr = root.ApplyChanges();
  if (FAILED(hr)) return hr;
  for (ChangeSet& saved : work_) saved = ChangeSet{};
  return S_OK;
}

HRESULT StoreTransaction::BeginWork() {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  ChangeSet saved = Set();
  saved.savepoint = saved.spill != nullptr;
  if (saved.spill) hr = saved.spill->Savepoint();
  if (FAILED(hr)) return hr;
  work_.push_back(std::move(saved));
  return S_OK;
}

HRESULT StoreTransaction::EndWork() {
  if (work_.empty()) return Fail(E_UNEXPECTED, u"No work bracket is open.");
  ChangeSet saved = std::move(work_.back());
  work_.pop_back();
  return saved.savepoint ? saved.spill->Release() : S_OK;
}

HRESULT StoreTransaction::AbortWork() {
  if (work_.empty()) return Fail(E_UNEXPECTED, u"No work bracket is open.");
  ChangeSet saved = std::move(work_.back());
  work_.pop_back();
  // The spill goes back to the savepoint, the maps to their copy; a spill made inside the bracket goes.
  HRESULT hr = saved.savepoint ? saved.spill->RollbackTo() : S_OK;
  saved.savepoint = false;
  Set() = std::move(saved);
  return hr;
}

namespace {

struct Stamp {
  Moment pending, commit;
  Moment operator()(Moment m) const { return m == pending ? commit : m; }
};

}  // namespace

namespace {

// Bookkeeping the object layer writes on objects that many transactions change at once, where the last write
// standing is what it wants (a moment for the full-text index to look at the object again): two transactions
// writing one of these never conflict. Name keys (StoreNameKey).
bool LastWriteWins(const std::u16string& key) { return key == u"_FTUPDATED"; }

}  // namespace

HRESULT StoreTransaction::CheckConflicts() {
  // Every item the set creates must still be missing, every other item it changes must still exist: two
  // creations of one fixed ID would otherwise leave two current versions of its rows, and a change to an item
  // purged meanwhile would bring back part of it. Rows come grouped by item: each item is checked once per run.
  // An item with a pending item row is checked in the first run; the runs over its other rows skip it. The same
  // runs gather the attribute and link rows that other commits may have changed (CheckNewerValues): those of
  // items neither made nor purged here.
  // The items' states are asked of the back end at the end, all at once (in sets where a statement costs a round
  // trip); the first item out of step, in the order met, is the one reported.
  StoreRows& rows = store_->Rows();
  HRESULT hr = S_OK;
  GUID last{};
  bool any = false, ask = false;
  std::vector<GUID> asked;
  std::vector<bool> askedNew;
  // The item's pending row (found false: none) is given where the caller has it, else looked up.
  auto check = [&](const GUID& id, bool checkedWithItemRow, const std::optional<StoreItem>* given = nullptr) {
    if (FAILED(hr) || (any && id == last)) return;
    any = true, last = id, ask = false;
    bool found = given != nullptr;
    std::optional<StoreItem> pending;
    if (given) {
      pending = *given;
    } else {
      hr = FindPendingItem(id, &found, &pending);
    }
    if (FAILED(hr)) return;
    const bool isNew = found && pending && pending->created == TransactionMoment();
    ask = !isNew && !(found && !pending);
    if (found && (checkedWithItemRow || !pending)) return;  // purged here: nothing is written
    asked.push_back(id);
    askedNew.push_back(isNew);
  };
  // What is gathered is checked once a few thousand rows wait, so that the memory of a check stays bounded
  // whatever the size of the set (a set that changes a million values would else hold all their keys at once).
  NewerValueCheck newer;
  auto checkGathered = [&]() {
    if (FAILED(hr)) return;
    std::vector<bool> current;
    hr = rows.ItemsAreCurrent(asked, &current);
    for (size_t i = 0; SUCCEEDED(hr) && i < asked.size(); ++i) {
      if (askedNew[i] != current[i]) continue;
      std::u16string text = u"The item " + CvGuidToString(asked[i]) +
                            (askedNew[i] ? u" was created by another transaction since this one created it."
                                         : u" was purged by another transaction since this one changed it.");
      hr = CvSetErrorInfo(KSCI_E_NEWER_VALUE_EXIST, u"Engine", text.c_str());
    }
    if (SUCCEEDED(hr)) hr = CheckNewerValues(newer);
    asked.clear(), askedNew.clear(), newer = NewerValueCheck{};
  };
  // On a server each check is a few statements whose fixed cost (a round trip, a pass over the items' index)
  // is worth spreading over more rows; the gathered keys stay a few megabytes.
  const size_t gathered = store_->IsServer() ? 32768 : 8192;
  auto checkWhenMany = [&]() {
    if (asked.size() + newer.attrs.size() + newer.links.size() >= gathered) checkGathered();
  };
  HRESULT read = ForEachPendingItem([&](const GUID& id, const std::optional<StoreItem>& item) {
    if (item) check(id, false, &item);
    checkWhenMany();
  });
  // The rows of the items the set made need no check (check skips them): a set with no others reads none.
  any = false;
  if (SUCCEEDED(read) && changes_.olderItemAttributeRows > 0) {
    read = ForEachPendingAttribute([&](const GUID& id, const std::u16string& key, const StoreAttribute& a) {
      check(id, true);
      if (FAILED(hr)) return;
      if (ask && !LastWriteWins(key)) newer.attrs.push_back({id, key, a.level}), newer.names.push_back(a.name);
      checkWhenMany();
    });
  }
  any = false;
  if (SUCCEEDED(read) && changes_.olderParentLinkRows > 0) {
    read = ForEachPendingLink(false, [&](const StoreLink& l) {
      check(l.key.parent, true);
      bool found = false;
      std::optional<StoreItem> child;
      if (FAILED(hr) || !ask || FAILED(FindPendingItem(l.key.child, &found, &child))) return;
      if (!found || (child && child->created != TransactionMoment())) newer.links.emplace_back(l.key, l.level);
      checkWhenMany();
    });
  }
  if (FAILED(read)) return read;
  checkGathered();
  return hr;
}

HRESULT StoreTransaction::CheckNewerValues(const NewerValueCheck& newer) {
  // First committer wins: an attribute value or a link this set changes must not have been changed by another
  // commit since this transaction began, else the other's value would be overwritten unseen. The transaction's
  // own flushes do not count, and neither do they move the start: what it read before a flush may have been
  // changed by another commit meanwhile, and a write after the flush must not overwrite that unseen.
  StoreRows& rows = store_->Rows();
  ptrdiff_t changed = -1;
  HRESULT hr = rows.FindAttributeChangedSince(newer.attrs, begun_, flushed_, &changed);
  if (FAILED(hr)) return hr;
  if (changed >= 0) {
    const std::u16string text = u"The attribute '" + newer.names[changed] + u"' of the item " +
                                CvGuidToString(newer.attrs[changed].item) +
                                u" was changed by another transaction since this one began; nothing of this one "
                                u"was applied.";
    return CvSetErrorInfo(KSCI_E_NEWER_VALUE_EXIST, u"Engine", text.c_str());
  }
  hr = rows.FindLinkChangedSince(newer.links, begun_, flushed_, &changed);
  if (FAILED(hr) || changed < 0) return hr;
  const StoreLinkKey& k = std::get<0>(newer.links[changed]);
  const std::u16string text = u"The link of role " + CvGuidToString(k.role) + u" from the item " +
                              CvGuidToString(k.parent) + u" to the item " + CvGuidToString(k.child) +
                              u" was changed by another transaction since this one began; nothing of this one was "
                              u"applied.";
  return CvSetErrorInfo(KSCI_E_NEWER_VALUE_EXIST, u"Engine", text.c_str());
}

// With a spill, every pending row is moved into it first (SpillAll), so that it alone holds the set.
HRESULT StoreTransaction::ForEachPendingItem(const std::function<void(const GUID&, const std::optional<StoreItem>&)>& fn) {
  if (changes_.spill) return changes_.spill->ForEachItem(fn);
  for (const auto& [id, item] : changes_.items) fn(id, item);
  return S_OK;
}

HRESULT StoreTransaction::ForEachPendingAttribute(
    const std::function<void(const GUID&, const std::u16string&, const StoreAttribute&)>& fn) {
  if (changes_.spill) return changes_.spill->ForEachAttribute(nullptr, nullptr, fn);
  for (const auto& [key, a] : changes_.attrs) fn(std::get<0>(key), std::get<1>(key), a);
  return S_OK;
}

HRESULT StoreTransaction::ForEachPendingLink(bool inOrder, const std::function<void(const StoreLink&)>& fn) {
  if (changes_.spill) return inOrder ? changes_.spill->ForEachLinkInOrder(fn) : changes_.spill->ForEachLink({}, 0, fn);
  std::vector<const StoreLink*> links;
  links.reserve(changes_.links.size());
  for (auto& [key, l] : changes_.links) links.push_back(&l);
  if (inOrder) {
    std::stable_sort(links.begin(), links.end(), [](const StoreLink* a, const StoreLink* b) { return a->order < b->order; });
  }
  for (const StoreLink* l : links) fn(*l);
  return S_OK;
}

HRESULT StoreTransaction::ApplyChanges() {
  std::vector<StoreFileStep> steps;
  HRESULT hr = hook_ ? hook_->Steps(&steps) : S_OK;
  if (SUCCEEDED(hr)) hr = StoreSyncSources(steps);
  if (FAILED(hr)) return hr;
  if (!HasChanges() && steps.empty()) {
    pending_ = 0;
    return S_OK;
  }
  if (changes_.spill) hr = SpillAll();
  if (FAILED(hr)) return hr;
  StoreCommitGroups::Member member;
  member.transaction = this;
  member.steps = &steps;
  Store& s = *store_;
  auto pace = [&s] { s.AwaitClock(s.KnownLastMoment()); };
  auto write = [&s](const std::vector<StoreCommitGroups::Member*>& group) { s.WriteGroup(group); };
  // A thread that holds a connection of this store already (it should not: commits do not run inside a read
  // scope) writes its commit alone at once, instead of waiting for a leader that would wait for its lock.
  if (s.HoldsConnection()) {
    write({&member});
    if (FAILED(member.hr)) SetErrorInfo(0, member.error.Get());
    hr = member.hr;
  } else {
    hr = s.groups_.Commit(member, pace, write);
  }
  if (SUCCEEDED(hr)) Committed(member.commit, steps, member.firstStep, member.lastStep);
  return hr;
}

HRESULT StoreTransaction::WriteChanges(Moment commit, const std::vector<StoreFileStep>& steps, int64_t* firstStep,
                                       int64_t* lastStep) {
  StoreRows& rows = store_->Rows();
  Stamp stamp{TransactionMoment(), commit};
  HRESULT hr = CheckConflicts();
  if (SUCCEEDED(hr)) hr = store_->RecordSteps(steps, firstStep, lastStep);
  HRESULT read = S_OK;
  if (SUCCEEDED(hr)) {
    read = ForEachPendingItem([&](const GUID& id, const std::optional<StoreItem>& item) {
      if (SUCCEEDED(hr) && !item) hr = rows.PurgeItemRows(id);
    });
  }
  if (SUCCEEDED(hr) && SUCCEEDED(read)) {
    read = ForEachPendingItem([&](const GUID&, const std::optional<StoreItem>& item) {
      if (FAILED(hr) || !item) return;
      StoreItem stamped = *item;
      stamped.created = stamp(item->created);
      // Made by this transaction (IsNewItem's rule): no committed version to end.
      hr = rows.WriteItemRow(stamped, item->created == TransactionMoment(), stamp.commit);
    });
  }
  GUID item{};  // the attribute rows come grouped by item: ask once per item whether it is new
  bool anyItem = false, newItem = false;
  if (SUCCEEDED(hr) && SUCCEEDED(read)) {
    read = ForEachPendingAttribute([&](const GUID& id, const std::u16string& key, const StoreAttribute& a) {
      if (FAILED(hr)) return;
      if (!anyItem || item != id) item = id, anyItem = true, newItem = IsNewItem(id);
      hr = rows.WriteAttributeRow(id, key, a, newItem, stamp.commit);
    });
  }
  // In the order made, so that the rows' positions in the table keep the listing order of equal dates.
  if (SUCCEEDED(hr) && SUCCEEDED(read)) {
    read = ForEachPendingLink(true, [&](const StoreLink& l) {
      if (FAILED(hr)) return;
      StoreLink stamped = l;
      stamped.created = stamp(l.created);
      stamped.deleted = stamp(l.deleted);
      hr = rows.WriteLinkRow(stamped, IsNewItem(l.key.parent) || IsNewItem(l.key.child), stamp.commit);
    });
  }
  if (FAILED(read)) hr = read;
  for (auto& [key, value] : changes_.counterResets) {
    if (SUCCEEDED(hr)) hr = rows.WriteCounter(std::get<0>(key), std::get<1>(key), value, stamp.commit);
  }
  return hr;
}

void StoreTransaction::Committed(Moment commit, const std::vector<StoreFileStep>& steps, int64_t firstStep,
                                 int64_t lastStep) {
  for (const auto& [key, value] : changes_.counterResets) {
    store_->ForgetReservedCounter(std::get<0>(key), std::get<1>(key));
  }
  changes_ = ChangeSet{};
  pending_ = 0;
  // The next commit of this transaction (after a flush) checks from its start still, its own commits left out.
  flushed_.push_back(commit);
  store_->RunSteps(steps, firstStep, lastStep);
  if (hook_) hook_->Published();
}

// ---- items ------------------------------------------------------------------------------------------

// A spill that cannot be read answers "no" here; the reads and the commit that follow report its failure.
bool StoreTransaction::IsNewItem(const GUID& id) {
  bool found = false;
  std::optional<StoreItem> item;
  return SUCCEEDED(FindPendingItem(id, &found, &item)) && found && item && item->created == TransactionMoment();
}

// Asked for each ID of each link a read returns: the spill answers from the purged items it has seen, without
// looking up the (many) items that are merely present.
bool StoreTransaction::IsPurged(const GUID& id) {
  if (id == kNull) return false;
  const ChangeSet& c = Changes();
  auto it = c.items.find(id);
  if (it != c.items.end()) return !it->second;
  bool purged = false;
  return c.spill && SUCCEEDED(c.spill->IsPurged(id, &purged)) && purged;
}

HRESULT StoreTransaction::GetItem(const GUID& id, StoreItem* out) {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  if (Overlay(ReadMoment())) {
    bool found = false;
    std::optional<StoreItem> pending;
    hr = FindPendingItem(id, &found, &pending);
    if (FAILED(hr)) return hr;
    if (found) {
      if (!pending) return Fail(KSCI_E_NOOBJECT, u"The item does not exist.");
      *out = *pending;
      return S_OK;
    }
  }
  // The row of an item that kept rows describe comes from what the transaction keeps (StoreKeptRows.h).
  const bool present = Overlay(ReadMoment());
  if (const StoreItem* kept = present && keptRows_ ? keptRows_->FindItem(id) : nullptr) {
    *out = *kept;
    return S_OK;
  }
  const uint64_t generation = StoreKeptRows::WriteGeneration();
  bool found = false;
  hr = store_->Rows().ReadItem(id, ReadMoment(), &found, out);
  if (FAILED(hr)) return hr;
  if (!found) return Fail(KSCI_E_NOOBJECT, u"The item does not exist.");
  if (present && keptRows_) keptRows_->KeepItem(*out, generation);
  return S_OK;
}

HRESULT StoreTransaction::RequireItem(const GUID& id) {
  StoreItem item;
  if (!store_->IsServer()) return GetItem(id, &item);
  // On a server the committed items are looked up ahead (ItemReadAhead), after the transaction's own changes.
  HRESULT hr = CheckOpen();
  bool found = false;
  std::optional<StoreItem> pending;
  if (SUCCEEDED(hr)) hr = FindPendingItem(id, &found, &pending);
  if (FAILED(hr)) return hr;
  if (found) return pending ? S_OK : Fail(KSCI_E_NOOBJECT, u"The item does not exist.");
  bool exists = false;
  hr = CommittedItemExists(id, &exists);
  if (FAILED(hr)) return hr;
  return exists ? S_OK : Fail(KSCI_E_NOOBJECT, u"The item does not exist.");
}

HRESULT StoreTransaction::CommittedItemExists(const GUID& id, bool* exists) {
  *exists = false;
  if (store_->IsServer()) {
    if (!readAhead_) readAhead_.reset(new (std::nothrow) ItemReadAhead());
    if (readAhead_) return readAhead_->Exists(store_->Rows(), id, exists);
  }
  StoreItem item;
  return store_->Rows().ReadItem(id, ReadMoment(), exists, &item);
}

HRESULT StoreTransaction::CreateItem(const GUID& id, const GUID& classId) {
  HRESULT hr = RefuseInHistory();
  if (FAILED(hr)) return hr;
  if (id == kNull) return Fail(E_INVALIDARG, u"The zero ID names no item.");
  // One look at the pending rows answers both "made here" and "purged here": once the change set has spilled,
  // each look is a query of the spill, and a bulk creation makes one per item.
  bool pendingFound = false;
  std::optional<StoreItem> pending;
  hr = FindPendingItem(id, &pendingFound, &pending);
  if (FAILED(hr)) return hr;
  if (pendingFound) {
    return Fail(E_INVALIDARG, pending ? u"An item with that ID exists already." : u"The item was removed in this transaction.");
  }
  // On a server many creations share a look (ItemReadAhead): a bulk creation makes a few round trips, not one
  // per item. An item another commit creates after the look is caught by this transaction's commit.
  bool stored = false;
  hr = CommittedItemExists(id, &stored);
  if (FAILED(hr)) return hr;
  if (stored) return Fail(E_INVALIDARG, u"An item with that ID exists already.");
  StoreItem item;
  item.id = id;
  item.classId = classId;
  item.created = TransactionMoment();
  Set().items[id] = item;
  return SpillIfLarge();
}

HRESULT StoreTransaction::SetItemState(const GUID& id, uint16_t state) {
  HRESULT hr = RefuseInHistory();
  StoreItem item;
  if (SUCCEEDED(hr)) hr = GetItem(id, &item);
  if (FAILED(hr)) return hr;
  item.state = state;
  Set().items[id] = item;
  return SpillIfLarge();
}

HRESULT StoreTransaction::SetItemClass(const GUID& id, const GUID& classId) {
  HRESULT hr = RefuseInHistory();
  StoreItem item;
  if (SUCCEEDED(hr)) hr = GetItem(id, &item);
  if (FAILED(hr)) return hr;
  item.classId = classId;
  Set().items[id] = item;
  return SpillIfLarge();
}

HRESULT StoreTransaction::SetItemLock(const GUID& id, bool locked) {
  HRESULT hr = RefuseInHistory();
  StoreItem item;
  if (SUCCEEDED(hr)) hr = GetItem(id, &item);
  if (FAILED(hr)) return hr;
  if (item.locked == locked) {
    return Fail(E_KSCI_LOCKED, locked ? u"The item is locked already." : u"The item is not locked.");
  }
  item.locked = locked;
  Set().items[id] = item;
  return SpillIfLarge();
}

HRESULT StoreTransaction::PurgeItem(const GUID& id) {
  HRESULT hr = RefuseInHistory();
  if (SUCCEEDED(hr)) hr = RequireItem(id);
  if (FAILED(hr)) return hr;
  ChangeSet& c = Set();
  std::erase_if(c.attrs, [&](const auto& e) { return std::get<0>(e.first) == id; });
  std::erase_if(c.attrsByKey, [&](const auto& e) { return std::get<1>(e) == id; });
  std::erase_if(c.textsByKey, [&](const auto& e) { return std::get<2>(e) == id; });
  std::erase_if(c.othersByKey, [&](const auto& e) { return std::get<1>(e) == id; });
  auto involves = [&](const StoreLinkKey& k) { return k.parent == id || k.child == id || k.linkObject == id; };
  std::erase_if(c.links, [&](const auto& e) { return involves(std::get<0>(e.first)); });
  std::erase_if(c.linksByChild, [&](const auto& e) { return involves(std::get<1>(e)); });
  if (c.spill) hr = c.spill->DropRowsOf(id);
  if (FAILED(hr)) return hr;
  if (IsNewItem(id)) {
    c.items.erase(id);
    if (c.spill) hr = c.spill->ForgetItem(id);
  } else {
    c.items[id] = std::nullopt;
  }
  return FAILED(hr) ? hr : SpillIfLarge();
}

HRESULT StoreTransaction::ListItems(const GUID* classId, std::vector<GUID>* out) {
  out->clear();
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  hr = store_->Rows().ListItems(classId, ReadMoment(), out);
  if (FAILED(hr)) return hr;
  if (Overlay(ReadMoment()) && (Changes().spill || !Changes().items.empty())) {
    std::set<GUID> ids(out->begin(), out->end());
    auto overlay = [&](const GUID& id, const std::optional<StoreItem>& item) {
      if (item && (!classId || item->classId == *classId)) {
        ids.insert(id);
      } else {
        ids.erase(id);
      }
    };
    if (Changes().spill) hr = Changes().spill->ForEachItem(overlay);
    if (FAILED(hr)) return hr;
    for (const auto& [id, item] : Changes().items) overlay(id, item);
    out->assign(ids.begin(), ids.end());
  }
  return S_OK;
}

void StoreTransaction::SetItemMode(const GUID& id, int32_t mode) {
  if (mode == 0) {
    modes_.erase(id);
  } else {
    modes_[id] = mode;
  }
}

int32_t StoreTransaction::GetItemMode(const GUID& id) const {
  auto it = modes_.find(id);
  return it == modes_.end() ? 0 : it->second;
}

void StoreTransaction::SetReadFilter(const std::u16string& property, std::vector<std::u16string> denied) {
  filterProperty_ = denied.empty() ? std::u16string() : property;
  filterDenied_ = std::move(denied);
}

HRESULT StoreTransaction::CounterReset(const GUID& owner, const std::u16string& name, uint32_t value) {
  HRESULT hr = RefuseInHistory();
  if (SUCCEEDED(hr)) hr = StoreCheckText(name, u"The counter name");
  if (FAILED(hr)) return hr;
  Set().counterResets[{owner, name}] = value;
  return S_OK;
}

HRESULT StoreTransaction::CounterGet(const GUID& owner, const std::u16string& name, uint32_t* value) {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  const auto& resets = Changes().counterResets;
  auto it = resets.find({owner, name});
  if (it == resets.end()) return store_->CounterGet(owner, name, value);
  *value = it->second;
  return S_OK;
}

HRESULT StoreTransaction::CounterNext(const GUID& owner, const std::u16string& name, uint32_t* value) {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  auto& resets = Set().counterResets;
  auto it = resets.find({owner, name});
  if (it == resets.end()) return store_->CounterNext(owner, name, value);
  hr = store_->CounterNext(owner, name, value, &it->second);
  if (SUCCEEDED(hr)) it->second = *value;
  return hr;
}

HRESULT StoreTransaction::CounterNextReserved(const GUID& owner, const std::u16string& name, uint32_t* value) {
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  if (Changes().counterResets.count({owner, name})) return CounterNext(owner, name, value);
  return store_->CounterNextReserved(owner, name, value);
}

// ---- what the transaction keeps ---------------------------------------------------------------------------

namespace {

// A committed read through what a transaction keeps (kept: null when the rows are not kept): the kept rows while
// no write came since they were read, else the back end's, kept with the write generation taken before the read.
template <class Rows, class Find, class Read, class Keep>
HRESULT ReadThroughKept(StoreKeptRows* kept, Rows* rows, Find find, Read read, Keep keep) {
  if (kept) {
    if (const Rows* found = find()) {
      *rows = *found;
      return S_OK;
    }
  }
  const uint64_t generation = StoreKeptRows::WriteGeneration();
  const HRESULT hr = read();
  if (SUCCEEDED(hr) && kept) keep(generation);
  return hr;
}

}  // namespace

StoreKeptRows* StoreTransaction::KeptRowsFor(bool keeps) {
  if (!keeps) return nullptr;
  if (!keptRows_) keptRows_.reset(new (std::nothrow) StoreKeptRows());
  return keptRows_.get();
}

// ---- attributes --------------------------------------------------------------------------------------

// The committed rows of (item, key); at the present moment those of the descriptive attributes come from what
// the transaction keeps (StoreKeptRows.h) while no write came since they were read.
HRESULT StoreTransaction::CommittedAttributeRows(const GUID& item, const std::u16string& key, Moment moment,
                                                 std::map<GUID, StoreAttribute>* rows) {
  StoreKeptRows* kept = KeptRowsFor(Overlay(moment) && StoreKeptRows::Keeps(key));
  return ReadThroughKept(
      kept, rows, [&] { return kept->Find(item, key); },
      [&] { return store_->Rows().ReadAttributeRows(item, key, moment, rows); },
      [&](uint64_t generation) { kept->Keep(item, key, *rows, generation); });
}

HRESULT StoreTransaction::AttributeRows(const GUID& item, const std::u16string& key, Moment moment,
                                        std::map<GUID, StoreAttribute>* rows) {
  rows->clear();
  // A name the store cannot hold (StoreCheckText) names no row; asked of a back end it could meet another one.
  if (!StoreTextHoldable(key)) return S_OK;
  if (Overlay(moment) && IsPurged(item)) return S_OK;
  if (!(Overlay(moment) && IsNewItem(item))) {
    HRESULT hr = CommittedAttributeRows(item, key, moment, rows);
    if (FAILED(hr)) return hr;
  }
  if (Overlay(moment)) {
    return OverlayAttributes(item, &key, [&](const std::u16string&, const StoreAttribute& a) {
      if (a.removed) {
        rows->erase(a.level);
      } else {
        (*rows)[a.level] = a;
      }
    });
  }
  return S_OK;
}

HRESULT StoreTransaction::ReadAttribute(const GUID& item, const std::u16string& name, const StorePath& path,
                                        StoreValue* out, StoreAttribute* row) {
  return ReadAttributeAt(item, name, path, ReadMoment(), out, row);
}

HRESULT StoreTransaction::ReadAttributeAt(const GUID& item, const std::u16string& name, const StorePath& path,
                                          Moment moment, StoreValue* out, StoreAttribute* row) {
  *out = StoreValue{};
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  std::map<GUID, StoreAttribute> rows;
  hr = AttributeRows(item, StoreNameKey(name), ResolveMoment(moment), &rows);
  if (FAILED(hr)) return hr;
  const StoreAttribute* a = PickVisible(rows, path);
  if (!a) return S_FALSE;
  if (row) *row = *a;
  *out = a->value;
  return out->IsNone() ? S_FALSE : S_OK;
}

HRESULT StoreTransaction::WriteAttribute(const GUID& item, const std::u16string& name, int32_t mode,
                                         const StorePath& path, const StoreValue& value) {
  HRESULT hr = RefuseInHistory();
  if (SUCCEEDED(hr)) hr = RequireItem(item);
  if (FAILED(hr)) return hr;
  if (name.empty()) return Fail(E_INVALIDARG, u"An attribute needs a name.");
  hr = StoreCheckText(name, u"The attribute name");
  if (SUCCEEDED(hr)) hr = StoreCheckValue(value);
  if (FAILED(hr)) return hr;
  if (value.IsNone()) {
    StoreValue visible;
    hr = ReadAttribute(item, name, path, &visible);
    if (FAILED(hr)) return hr;
    if (visible.IsNone()) return Fail(KSCI_E_NOATTRIBUTE, u"The attribute has no value to delete.");
  }
  const GUID level = path.empty() ? kNull : path.back();
  const std::u16string key = StoreNameKey(name);
  PutAttributeRow(item, key, level, StoreAttribute{name, level, mode, value, TransactionMoment()});
  return SpillIfLarge();
}

HRESULT StoreTransaction::ListAttributes(const GUID& item, const StorePath& path, Moment moment,
                                         std::vector<StoreAttribute>* out) {
  out->clear();
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  moment = ResolveMoment(moment);
  std::map<std::u16string, std::map<GUID, StoreAttribute>> byName;
  if (!(Overlay(moment) && (IsNewItem(item) || IsPurged(item)))) {
    hr = store_->Rows().ListAttributeRows(item, moment, nullptr, [&](std::u16string&& key, StoreAttribute&& a) {
      byName[std::move(key)][a.level] = std::move(a);
    });
    if (FAILED(hr)) return hr;
  }
  if (Overlay(moment)) {
    hr = OverlayAttributes(item, nullptr, [&](const std::u16string& key, const StoreAttribute& a) {
      auto& levels = byName[key];
      if (a.removed) {
        levels.erase(a.level);
      } else {
        levels[a.level] = a;
      }
    });
    if (FAILED(hr)) return hr;
  }
  for (const auto& [key, rows] : byName) {
    const StoreAttribute* a = PickVisible(rows, path);
    if (a && !a->value.IsNone()) out->push_back(*a);
  }
  return S_OK;
}

HRESULT StoreTransaction::ListAttributesChangedSince(const GUID& item, Moment since, const StorePath& path,
                                                     std::vector<StoreAttribute>* out) {
  out->clear();
  std::vector<StoreAttribute> all;
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  std::set<GUID> levels(path.begin(), path.end());
  levels.insert(kNull);
  std::map<std::tuple<std::u16string, GUID>, StoreAttribute> rows;
  hr = store_->Rows().ListAttributeRows(item, ReadMoment(), &since, [&](std::u16string&& key, StoreAttribute&& a) {
    if (levels.count(a.level)) rows[{std::move(key), a.level}] = std::move(a);
  });
  if (FAILED(hr)) return hr;
  if (Overlay(ReadMoment())) {
    hr = OverlayAttributes(item, nullptr, [&](const std::u16string& name, const StoreAttribute& a) {
      if (!levels.count(a.level)) return;
      std::tuple<std::u16string, GUID> key{name, a.level};
      if (a.removed) {
        rows.erase(key);
      } else {
        rows[key] = a;
      }
    });
    if (FAILED(hr)) return hr;
  }
  for (auto& [key, a] : rows) out->push_back(std::move(a));
  return S_OK;
}

// ---- links ------------------------------------------------------------------------------------------

// The committed link rows a filter names; at the present moment those of the descriptive roles come from what the
// transaction keeps (StoreKeptRows.h) while no write came since they were read.
HRESULT StoreTransaction::CommittedLinkRows(const StoreLinkFilter& filter, Moment moment,
                                            std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  StoreKeptRows* kept = KeptRowsFor(Overlay(moment) && StoreKeptRows::KeepsLinks(filter));
  return ReadThroughKept(
      kept, rows, [&] { return kept->FindLinks(filter); },
      [&] { return store_->Rows().ReadLinkRows(filter, moment, rows); },
      [&](uint64_t generation) { kept->KeepLinks(filter, *rows, generation); });
}

HRESULT StoreTransaction::LinkRows(const StoreLinkFilter& filter, Moment moment,
                                   std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  rows->clear();
  const bool overlay = Overlay(moment);
  const bool fresh = overlay && ((filter.parent && IsNewItem(*filter.parent)) ||
                                 (filter.child && IsNewItem(*filter.child)));
  if (!fresh) {
    HRESULT hr = CommittedLinkRows(filter, moment, rows);
    if (FAILED(hr)) return hr;
  }
  return overlay ? OverlayPendingLinks(filter, rows) : S_OK;
}

HRESULT StoreTransaction::OverlayPendingLinks(const StoreLinkFilter& filter,
                                              std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) {
  {
    // The pending links are ordered by (parent, child, link object, role): scan only the range that the
    // filter's leading fields fix.
    const auto& links = Changes().links;
    StoreLinkKey first{};
    int fixed = 0;
    if (filter.parent) {
      first.parent = *filter.parent, fixed = 1;
      if (filter.child) {
        first.child = *filter.child, fixed = 2;
        if (filter.linkObject) {
          first.linkObject = *filter.linkObject, fixed = 3;
          if (filter.role) first.role = *filter.role, fixed = 4;
        }
      }
    }
    auto inRange = [&](const StoreLinkKey& k) {
      return (fixed < 1 || k.parent == first.parent) && (fixed < 2 || k.child == first.child) &&
             (fixed < 3 || k.linkObject == first.linkObject) && (fixed < 4 || k.role == first.role);
    };
    auto overlayRow = [&](const std::tuple<StoreLinkKey, GUID>& key, const StoreLink& l) {
      if (!Matches(filter, std::get<0>(key))) return;
      if (l.removed) {
        rows->erase(key);
      } else {
        (*rows)[key] = l;
      }
    };
    if (const auto& spill = Changes().spill) {
      auto overlaySpilled = [&](const StoreLink& l) { overlayRow({l.key, l.level}, l); };
      HRESULT hr = fixed == 0 && filter.child ? spill->ForEachLinkOfChild(*filter.child, overlaySpilled)
                                               : spill->ForEachLink(first, fixed, overlaySpilled);
      if (FAILED(hr)) return hr;
    }
    if (fixed == 0 && filter.child) {
      // Links of one child: its own range of the child index instead of every pending link.
      const auto& byChild = Changes().linksByChild;
      for (auto it = byChild.lower_bound({*filter.child, StoreLinkKey{}, kNull});
           it != byChild.end() && std::get<0>(*it) == *filter.child; ++it) {
        std::tuple<StoreLinkKey, GUID> key{std::get<1>(*it), std::get<2>(*it)};
        auto row = links.find(key);
        if (row != links.end()) overlayRow(key, row->second);
      }
    } else {
      for (auto it = fixed ? links.lower_bound({first, kNull}) : links.begin(); it != links.end(); ++it) {
        if (!inRange(std::get<0>(it->first))) break;
        overlayRow(it->first, it->second);
      }
    }
    if (!Changes().items.empty() || Changes().spill) {
      std::erase_if(*rows, [&](const auto& e) {
        const StoreLinkKey& k = std::get<0>(e.first);
        return IsPurged(k.parent) || IsPurged(k.child) || IsPurged(k.linkObject);
      });
    }
  }
  return S_OK;
}

HRESULT StoreTransaction::FindLinks(const StoreLinkFilter& filter, const StorePath& path,
                                    std::vector<StoreLink>* out) {
  return FindLinksAt(filter, path, ReadMoment(), out);
}

HRESULT StoreTransaction::FindLinksAt(const StoreLinkFilter& filter, const StorePath& path, Moment moment,
                                      std::vector<StoreLink>* out) {
  out->clear();
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  std::map<std::tuple<StoreLinkKey, GUID>, StoreLink> rows;
  hr = LinkRows(filter, ResolveMoment(moment), &rows);
  if (FAILED(hr)) return hr;
  VisibleLinks(filter, path, rows, out);
  return S_OK;
}

HRESULT StoreTransaction::FindLinksOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                                          const std::vector<GUID>& ids, const StorePath& path,
                                          std::vector<std::vector<StoreLink>>* out) {
  out->assign(ids.size(), {});
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  const Moment moment = ReadMoment();
  const bool overlay = Overlay(moment);
  // The committed rows of every ID in sets (those of items made in this transaction have none), then per ID what
  // FindLinks adds: the pending rows over them and what is visible through the path.
  std::vector<GUID> committed;
  std::vector<size_t> at;
  StoreLinkFilter one = filter;
  for (size_t i = 0; i < ids.size(); ++i) {
    one.*end = ids[i];
    if (overlay && ((one.parent && IsNewItem(*one.parent)) || (one.child && IsNewItem(*one.child)))) continue;
    committed.push_back(ids[i]);
    at.push_back(i);
  }
  std::vector<StoreRows::LinkRows> read;
  hr = store_->Rows().ReadLinkRowsOfEach(filter, end, committed, moment, &read);
  if (FAILED(hr)) return hr;
  std::vector<StoreRows::LinkRows> rows(ids.size());
  for (size_t k = 0; k < at.size(); ++k) rows[at[k]] = std::move(read[k]);
  for (size_t i = 0; i < ids.size(); ++i) {
    one.*end = ids[i];
    if (overlay) {
      hr = OverlayPendingLinks(one, &rows[i]);
      if (FAILED(hr)) return hr;
    }
    VisibleLinks(one, path, rows[i], &(*out)[i]);
  }
  return S_OK;
}

HRESULT StoreTransaction::FindLinkEndsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                                             std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                                             const StorePath& path, std::vector<GUID>* out) {
  out->clear();
  HRESULT hr = CheckOpen();
  if (FAILED(hr)) return hr;
  // Through an empty path only the context-free row of a link decides (VisibleLinks), and of any level every row.
  if (!Overlay(ReadMoment()) || HasChanges() || !filter.liveOnly || (!filter.anyLevel && !path.empty())) return S_FALSE;
  return store_->Rows().ReadLinkEnds(filter, near, far, ids, out);
}

void StoreTransaction::VisibleLinks(const StoreLinkFilter& filter, const StorePath& path,
                                    const std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>& rows,
                                    std::vector<StoreLink>* out) {
  if (filter.anyLevel) {
    for (auto& [key, l] : rows) {
      if (!filter.liveOnly || l.Live()) out->push_back(l);
    }
  } else {
    std::map<StoreLinkKey, std::map<GUID, StoreLink>> byIdentity;
    for (auto& [key, l] : rows) byIdentity[std::get<0>(key)][std::get<1>(key)] = l;
    for (const auto& [k, levels] : byIdentity) {
      const StoreLink* l = PickVisible(levels, path);
      if (l && (!filter.liveOnly || l->Live())) out->push_back(*l);
    }
  }
  std::sort(out->begin(), out->end(), [](const StoreLink& a, const StoreLink& b) {
    return a.created != b.created ? a.created < b.created : a.order < b.order;
  });
}

HRESULT StoreTransaction::AddLink(const StoreLinkKey& key, uint32_t word, int32_t kind, const StorePath& path) {
  HRESULT hr = RefuseInHistory();
  if (SUCCEEDED(hr)) hr = RequireItem(key.parent);
  if (FAILED(hr)) return hr;
  std::vector<StoreLink> visible;
  hr = FindLinks(Exactly(key), path, &visible);
  if (FAILED(hr)) return hr;
  if (!visible.empty() && visible.front().Live()) {
    return Fail(KSCI_E_LINKALREADYEXISTS, u"The link exists already.");
  }
  StoreLink l;
  l.key = key;
  l.level = path.empty() ? kNull : path.back();
  l.created = TransactionMoment();
  l.createdContext = l.level;
  l.word = word;
  l.kind = kind;
  l.written = l.created;
  l.order = kStorePendingLinkOrder + ++Set().linksMade;
  PutLink(l);
  return SpillIfLarge();
}

void StoreTransaction::PutLink(const StoreLink& link) {
  ChangeSet& c = Set();
  if (!IsNewItem(link.key.parent)) ++c.olderParentLinkRows;
  c.links[{link.key, link.level}] = link;
  c.linksByChild.insert({link.key.child, link.key, link.level});
}

HRESULT StoreTransaction::AddLinkRecord(const StoreLink& link) {
  HRESULT hr = RefuseInHistory();
  if (FAILED(hr)) return hr;
  StoreLink l = link;
  l.written = TransactionMoment();
  l.order = kStorePendingLinkOrder + ++Set().linksMade;
  PutLink(l);
  return SpillIfLarge();
}

HRESULT StoreTransaction::DeleteLink(const StoreLinkKey& key, int first, int last, const StorePath& path) {
  HRESULT hr = RefuseInHistory();
  if (FAILED(hr)) return hr;
  if (path.empty()) {
    first = last = 0;
  } else {
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(path.size()));
    if (first > last) return Fail(E_INVALIDARG, u"The levels to delete the link at lie outside the path.");
  }
  bool found = false;
  for (int i = first; i <= last; ++i) {
    StorePath prefix(path.begin(), path.begin() + i);
    std::vector<StoreLink> visible;
    hr = FindLinks(Exactly(key), prefix, &visible);
    if (FAILED(hr)) return hr;
    if (visible.empty()) continue;
    found = true;
    if (!visible.front().Live()) continue;
    StoreLink ended = visible.front();
    ended.level = i == 0 ? kNull : path[i - 1];
    ended.deleted = TransactionMoment();
    ended.deletedContext = ended.level;
    ended.written = ended.deleted;
    PutLink(ended);
  }
  return found ? SpillIfLarge() : Fail(KSCI_E_LINKNOTFOUND, u"The link does not exist.");
}

HRESULT StoreTransaction::UpdateLinkWord(const StoreLinkKey& key, uint32_t word, const StorePath& path) {
  HRESULT hr = RefuseInHistory();
  if (FAILED(hr)) return hr;
  std::vector<StoreLink> visible;
  hr = FindLinks(Exactly(key), path, &visible);
  if (FAILED(hr)) return hr;
  if (visible.empty() || !visible.front().Live()) return Fail(KSCI_E_LINKNOTFOUND, u"The link does not exist.");
  StoreLink l = visible.front();
  l.word = word;
  l.written = TransactionMoment();
  PutLink(l);
  return SpillIfLarge();
}

// ---- level merges -----------------------------------------------------------------------------------------

HRESULT StoreTransaction::MoveLevel(const GUID& item, const GUID& from, const std::optional<GUID>& to,
                                    bool withParentLinks) {
  HRESULT hr = RefuseInHistory();
  if (SUCCEEDED(hr)) hr = RequireItem(item);
  if (FAILED(hr)) return hr;
  if (to && *to == from) return S_OK;
  const Moment now = TransactionMoment();
  // Attributes: every current row of the item at `from`, whatever its name.
  std::vector<StoreAttribute> attrs;
  std::vector<std::u16string> keys;
  {
    std::map<std::u16string, StoreAttribute> byKey;
    hr = store_->Rows().ListLevelAttributeRows(item, from, [&](std::u16string&& key, StoreAttribute&& a) {
      byKey[std::move(key)] = std::move(a);
    });
    if (FAILED(hr)) return hr;
    hr = OverlayAttributes(item, nullptr, [&](const std::u16string& key, const StoreAttribute& a) {
      if (a.level != from) return;
      if (a.removed) {
        byKey.erase(key);
      } else {
        byKey[key] = a;
      }
    });
    if (FAILED(hr)) return hr;
    for (auto& [key, a] : byKey) keys.push_back(key), attrs.push_back(a);
  }
  for (size_t i = 0; i < attrs.size(); ++i) {
    StoreAttribute gone = attrs[i];
    gone.removed = true;
    gone.written = now;
    PutAttributeRow(item, keys[i], from, gone);
    if (!to) continue;
    StoreAttribute moved = attrs[i];
    moved.level = *to;
    moved.written = now;
    PutAttributeRow(item, keys[i], *to, moved);
  }
  hr = MoveLinksAtLevel(item, true, from, to, now);
  if (SUCCEEDED(hr) && withParentLinks && to) hr = MoveLinksAtLevel(item, false, from, to, now);
  return FAILED(hr) ? hr : SpillIfLarge();
}

// The links at level `from` where the item is the parent (asParent) or the child move onto `to`, or are dropped.
HRESULT StoreTransaction::MoveLinksAtLevel(const GUID& item, bool asParent, const GUID& from,
                                           const std::optional<GUID>& to, Moment now) {
  StoreLinkFilter f;
  if (asParent) {
    f.parent = item;
  } else {
    f.child = item;
  }
  f.anyLevel = true;
  f.liveOnly = false;
  std::vector<StoreLink> links;
  HRESULT hr = FindLinks(f, {}, &links);
  if (FAILED(hr)) return hr;
  for (const StoreLink& l : links) {
    if (l.level != from || l.removed) continue;
    StoreLink gone = l;
    gone.removed = true;
    gone.written = now;
    PutLink(gone);
    if (!to) continue;
    StoreLink moved = l;
    moved.level = *to;
    moved.written = now;
    PutLink(moved);
  }
  return S_OK;
}
