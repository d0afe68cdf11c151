// StoreRows: the committed rows of one data store, as the storage core (StoreTransaction) reads and writes them.
// What is the same for every back end (change sets, overlays, visibility through context paths, moments, history
// rules, conflicts) stays in the core; a back end only keeps row versions and answers these calls. SqliteRows is
// the embedded back end's.
//
// Row versions: every item, attribute and link row is valid over [vfrom, vto); the current version has
// vto = kStoreForever. A read "at m" answers the versions with vfrom <= m < vto; m = kStoreForever answers the
// current ones.
//
// Reads may run on any thread; each answers from one consistent state of the committed rows. Writes run only
// between BeginCommit and EndCommit, on the committing thread, which holds the Store's lock.
#pragma once

#include "Store.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class StoreRows {
 public:
  virtual ~StoreRows() = default;

  // Items. ReadItem: *found false when the item has no version at m.
  virtual HRESULT ReadItem(const GUID& id, Moment m, bool* found, StoreItem* out) = 0;
  // ListItems appends the IDs in ascending order (GUID's operator<, the bytes' order), each once.
  virtual HRESULT ListItems(const GUID* classId, Moment m, std::vector<GUID>* out) = 0;
  // Every item that has, or ever had, a row of the attribute (name key), at any moment and level.
  virtual HRESULT ListItemsEverWithAttribute(const std::u16string& key, std::set<GUID>* out) = 0;

  // Attribute rows of one item at m: of one name key (keyed by level), or of every name (fn with the name key).
  // since: only versions written after it (null: all).
  virtual HRESULT ReadAttributeRows(const GUID& item, const std::u16string& key, Moment m,
                                    std::map<GUID, StoreAttribute>* rows) = 0;
  using AttributeFn = std::function<void(std::u16string&& key, StoreAttribute&& row)>;
  virtual HRESULT ListAttributeRows(const GUID& item, Moment m, const Moment* since, const AttributeFn& fn) = 0;
  // The current rows of one item at one level.
  virtual HRESULT ListLevelAttributeRows(const GUID& item, const GUID& level, const AttributeFn& fn) = 0;

  // Link rows at m matching the filter's identity fields (its level and liveness settings are the caller's),
  // keyed by identity and level; order = the row's position among the stored rows.
  virtual HRESULT ReadLinkRows(const StoreLinkFilter& filter, Moment m,
                               std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>* rows) = 0;
  // The same for many values of one end of the filter (end: the filter's field that each ID of ids fills in turn,
  // &StoreLinkFilter::parent, ::child or ::linkObject), the rows of each ID in (*rows)[its position]. A back end
  // where a statement costs a round trip reads them in sets; the default asks ReadLinkRows for each.
  using LinkRows = std::map<std::tuple<StoreLinkKey, GUID>, StoreLink>;
  virtual HRESULT ReadLinkRowsOfEach(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*end,
                                     const std::vector<GUID>& ids, Moment m, std::vector<LinkRows>* rows) {
    rows->assign(ids.size(), {});
    StoreLinkFilter one = filter;
    for (size_t i = 0; i < ids.size(); ++i) {
      one.*end = ids[i];
      HRESULT hr = ReadLinkRows(one, m, &(*rows)[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // The far ends of the current live links of many near ends (near, far: the filter's fields naming the link's
  // columns), each once, in the order of the near ends in ids and of each one's links by creation date and
  // position; only rows of the filter's role when it has one, of the context-free level unless anyLevel, a far end
  // of none left out. S_FALSE (nothing read) where the back end does not serve it: the default.
  virtual HRESULT ReadLinkEnds(const StoreLinkFilter& filter, std::optional<GUID> StoreLinkFilter::*near,
                               std::optional<GUID> StoreLinkFilter::*far, const std::vector<GUID>& ids,
                               std::vector<GUID>* out) {
    out->clear();
    return S_FALSE;
  }

  // The last moment a commit was stamped with (0 for a new store).
  virtual HRESULT ReadLastMoment(Moment* out) = 0;

  // Reads of the calling thread between BeginSnapshot and EndSnapshot (Store::ReadScope; nested pairs join the
  // outer one) see one state of the committed rows, even when each is a statement of its own. A back end whose
  // reads share the Store's read transaction (the embedded one) has nothing to do here.
  virtual void BeginSnapshot() {}
  virtual void EndSnapshot() {}

  // The commit. BeginCommit opens the one back-end transaction every write below runs in; EndCommit(true) makes it
  // durable, EndCommit(false) drops it whole.
  virtual HRESULT BeginCommit() = 0;
  virtual HRESULT EndCommit(bool keep) = 0;
  // One commit of a group that shares the back-end transaction (Store::WriteGroup): its writes go between
  // BeginMember and EndMember, which keeps them (true: everything of it has reached the back end, its failures
  // reported here) or drops them alone (false), the group's other commits staying as they are. CommitLost: the
  // back-end transaction itself is gone (a full disk, an I/O error, a lost connection), with every commit of it.
  virtual HRESULT BeginMember() = 0;
  virtual HRESULT EndMember(bool keep) = 0;
  virtual bool CommitLost() = 0;
  // The commit's moment, recorded as the store's last one: the clock's time, but at least kStoreMomentStep above
  // the last moment, so that moments strictly increase across every client of the store.
  virtual HRESULT StampCommit(Moment* out) = 0;
  // Whether the item has a current version (conflict checks inside the commit).
  virtual HRESULT ItemIsCurrent(const GUID& id, bool* current) = 0;
  // The current items from first on in ID order, at most limit of them (first itself when it is current): looks
  // ahead for a writer going through items in that order. The default answers first alone, when current.
  virtual HRESULT ListCurrentItemsFrom(const GUID& first, size_t limit, std::vector<GUID>* out) {
    out->clear();
    bool current = false;
    HRESULT hr = limit ? ItemIsCurrent(first, &current) : S_OK;
    if (current) out->push_back(first);
    return hr;
  }
  // An estimate of the number of item rows (every version) that costs no pass over them; S_FALSE (*out 0) when the
  // back end has none.
  virtual HRESULT EstimateItemRows(int64_t* out) {
    *out = 0;
    return S_FALSE;
  }
  // The same for many items, (*current)[i] for ids[i]. A back end where a statement costs a round trip asks in
  // sets; the default asks ItemIsCurrent for each.
  virtual HRESULT ItemsAreCurrent(const std::vector<GUID>& ids, std::vector<bool>* current) {
    current->assign(ids.size(), false);
    for (size_t i = 0; i < ids.size(); ++i) {
      bool one = false;
      HRESULT hr = ItemIsCurrent(ids[i], &one);
      if (FAILED(hr)) return hr;
      (*current)[i] = one;
    }
    return S_OK;
  }
  // Conflict checks inside the commit: the index of the first of the rows (attribute rows by item, name key and
  // level; link rows by identity and level) that another commit changed after `since` (a version of it began or
  // ended later, at a moment that is not one of `own`: the moments of the checking transaction's own earlier
  // flushes), in *changed; -1 when none was.
  using AttributeRef = StoreAttributeRef;
  using LinkRef = StoreLinkRef;
  virtual HRESULT FindAttributeChangedSince(const std::vector<AttributeRef>& rows, Moment since,
                                            const std::vector<Moment>& own, ptrdiff_t* changed) = 0;
  virtual HRESULT FindLinkChangedSince(const std::vector<LinkRef>& links, Moment since,
                                       const std::vector<Moment>& own, ptrdiff_t* changed) = 0;
  // Every row of the item, every version, and every link it takes part in.
  virtual HRESULT PurgeItemRows(const GUID& id) = 0;
  // A new current version from `commit` on, ending the previous current one there. fresh: there is none (the
  // item is new in this commit), so nothing needs ending. A row marked removed only ends the current version.
  // The rows' own moments (created, deleted) come stamped with the commit's moment already.
  virtual HRESULT WriteItemRow(const StoreItem& item, bool fresh, Moment commit) = 0;
  virtual HRESULT WriteAttributeRow(const GUID& item, const std::u16string& key, const StoreAttribute& row, bool fresh,
                                    Moment commit) = 0;
  virtual HRESULT WriteLinkRow(const StoreLink& link, bool fresh, Moment commit) = 0;
  // A counter's reset, stamped with the commit's moment (a later reset has a later moment).
  virtual HRESULT WriteCounter(const GUID& owner, const std::u16string& name, uint32_t value, Moment commit) = 0;
  // File steps of the commit's content streams, recorded with its rows under the owner's name (*first, *last: the
  // records' numbers; none: *last < *first).
  struct RecordedStep {
    int64_t seq = 0;
    std::string owner;
    StoreFileStep step;
  };
  virtual HRESULT RecordSteps(const std::string& owner, const std::vector<StoreFileStep>& steps, int64_t* first,
                              int64_t* last) = 0;

  // Outside any commit, each committed on its own and at once.
  // The steps recorded and not yet forgotten, in the order recorded; forgetting the records first..last.
  virtual HRESULT ListSteps(std::vector<RecordedStep>* out) = 0;
  virtual HRESULT ForgetSteps(int64_t first, int64_t last) = 0;
  // A block of `count` numbers of the store's ID sequence, never handed out again; the first in *first.
  virtual HRESULT ReserveIds(uint64_t count, uint64_t* first) = 0;
  // Counters: the stored value (0 when none); Advance stores (from ? *from : the stored value) + step (32 bits
  // wrap) and returns it in *value, in one step, so that clients advancing one counter at once never overlap.
  virtual HRESULT ReadCounter(const GUID& owner, const std::u16string& name, uint32_t* value) = 0;
  virtual HRESULT AdvanceCounter(const GUID& owner, const std::u16string& name, const uint32_t* from,
                                 uint32_t step, uint32_t* value) = 0;
  // Attribute catalogue (by name key, the name as last registered), item options, declared properties.
  virtual HRESULT RegisterAttribute(const std::u16string& key, const std::u16string& fullName, uint16_t vt,
                                    uint8_t flags) = 0;
  virtual HRESULT ListAttributeNames(std::vector<std::pair<std::u16string, uint16_t>>* out) = 0;
  virtual HRESULT SetItemOption(const GUID& id, int32_t value) = 0;
  virtual HRESULT DeclareProperty(const std::u16string& path, int32_t a, int32_t b) = 0;

  // The row invariants (one current version per row, no version ending before it begins, no row after the last
  // moment) plus the back end's own consistency check; each problem found as a text.
  virtual HRESULT CheckRows(std::vector<std::string>* problems) = 0;
  // Repairs every row state CheckRows reports, in one back-end transaction (see Store::Mend).
  virtual HRESULT MendRows() = 0;
};
