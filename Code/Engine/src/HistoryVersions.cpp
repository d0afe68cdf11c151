#include "HistoryVersions.h"

#include "StoreRows.h"

#include <Com/AutomationTypes.h>
#include <Com/ErrorInfo.h>
#include <Engine/EngineLinks.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Tags of a registered history version (context-free on the version item).
constexpr char16_t kDateTag[] = u"__HISTORYDATE";
constexpr char16_t kContextsTag[] = u"__HISTORYCONTEXTS";

bool IsTag(const std::u16string& name) {
  const std::u16string key = StoreNameKey(name);
  return key == StoreNameKey(kDateTag) || key == StoreNameKey(kContextsTag);
}

StoreValue DateValue(Moment date) {
  StoreValue v;
  v.vt = VT_DATE;
  v.d = date;
  return v;
}

StoreValue ContextsValue(const std::vector<GUID>& contexts) {
  StoreValue v;
  v.vt = VT_ARRAY | VT_UI1;
  v.bytes.resize(contexts.size() * sizeof(GUID));
  if (!contexts.empty()) std::memcpy(v.bytes.data(), contexts.data(), v.bytes.size());
  return v;
}

std::vector<GUID> ContextsOf(const StoreValue& v) {
  std::vector<GUID> out(v.bytes.size() / sizeof(GUID));
  if (!out.empty()) std::memcpy(out.data(), v.bytes.data(), out.size() * sizeof(GUID));
  return out;
}

// The registration of one version as the transaction sees it; S_FALSE when it is not registered.
HRESULT ReadTags(StoreTransaction& txn, const GUID& version, Moment* date, std::vector<GUID>* contexts) {
  StoreValue v;
  HRESULT hr = txn.ReadAttribute(version, kDateTag, {}, &v);
  if (hr != S_OK || v.vt != VT_DATE) return hr < 0 ? hr : S_FALSE;
  *date = v.d;
  StoreValue c;
  hr = txn.ReadAttribute(version, kContextsTag, {}, &c);
  if (hr < 0) return hr;
  if (contexts) *contexts = ContextsOf(c);
  return S_OK;
}

// Every item that ever carried the date tag (committed rows or pending ones); callers check each one through
// the transaction, which decides what is visible now.
HRESULT Candidates(StoreTransaction& txn, std::set<GUID>* out) {
  const std::u16string key = StoreNameKey(kDateTag);
  HRESULT hr = txn.ForEachPendingItemWithAttribute(key, [&](const GUID& id) { out->insert(id); });
  if (FAILED(hr)) return hr;
  return txn.GetStore().Rows().ListItemsEverWithAttribute(key, out);
}

// The path the item's values are restored through: the transaction's contexts up to the level when it is one
// of them, else the level alone (empty for the context-free level).
StorePath RestorePath(const StoreTransaction& txn, const GUID& level) {
  if (level == GUID_NULL) return {};
  const StorePath& ctx = txn.Contexts();
  auto at = std::find(ctx.begin(), ctx.end(), level);
  if (at == ctx.end()) return {level};
  return StorePath(ctx.begin(), at + 1);
}

HRESULT NoVersion() { return CvSetErrorInfo(KSCI_E_NOOBJECT, u"Engine", u"The item has no history version then."); }

// The links from parent under role on every level (deleted ones too unless liveOnly).
HRESULT LinksFrom(StoreTransaction& txn, const GUID& parent, const GUID& role, bool liveOnly,
                  std::vector<StoreLink>* links) {
  StoreLinkFilter f;
  f.parent = parent;
  f.role = role;
  f.anyLevel = true;
  f.liveOnly = liveOnly;
  return txn.FindLinks(f, {}, links);
}

}  // namespace

HRESULT HistoryVersions::Register(StoreTransaction& txn, const std::vector<GUID>& versions, Moment date,
                                  const std::vector<GUID>& contexts) {
  if (txn.IsHistory()) {
    return CvSetErrorInfo(E_ACCESSDENIED, u"Engine", u"A transaction at a past moment cannot register versions.");
  }
  if (date == 0) date = txn.BaseMoment();
  for (const GUID& version : versions) {
    StoreItem row;
    HRESULT hr = txn.GetItem(version, &row);
    if (hr < 0) return hr;
    Moment old = 0;
    std::vector<GUID> all;
    hr = ReadTags(txn, version, &old, &all);
    if (hr < 0) return hr;
    for (const GUID& c : contexts) {
      if (std::find(all.begin(), all.end(), c) == all.end()) all.push_back(c);
    }
    hr = txn.WriteAttribute(version, kDateTag, 0, {}, DateValue(date));
    if (hr >= 0) hr = txn.WriteAttribute(version, kContextsTag, 0, {}, ContextsValue(all));
    if (hr < 0) return hr;
  }
  return S_OK;
}

HRESULT HistoryVersions::ListOlderThan(StoreTransaction& txn, const GUID& context, Moment before,
                                       std::vector<GUID>* out) {
  out->clear();
  std::set<GUID> candidates;
  HRESULT hr = Candidates(txn, &candidates);
  if (hr < 0) return hr;
  std::vector<std::pair<Moment, GUID>> found;
  for (const GUID& id : candidates) {
    Moment date = 0;
    std::vector<GUID> contexts;
    hr = ReadTags(txn, id, &date, &contexts);
    if (hr < 0) return hr;
    if (hr == S_OK && date < before && std::find(contexts.begin(), contexts.end(), context) != contexts.end()) {
      found.emplace_back(date, id);
    }
  }
  std::sort(found.begin(), found.end());
  for (const auto& f : found) out->push_back(f.second);
  return S_OK;
}

HRESULT HistoryVersions::PurgeOlderThan(StoreTransaction& txn, Moment before, const std::vector<GUID>& contexts,
                                        std::vector<GUID>* purged) {
  if (txn.IsHistory()) {
    return CvSetErrorInfo(E_ACCESSDENIED, u"Engine", u"A transaction at a past moment cannot purge versions.");
  }
  std::set<GUID> candidates;
  HRESULT hr = Candidates(txn, &candidates);
  if (hr < 0) return hr;
  for (const GUID& id : candidates) {
    Moment date = 0;
    std::vector<GUID> kept;
    hr = ReadTags(txn, id, &date, &kept);
    if (hr < 0) return hr;
    if (hr != S_OK || date >= before) continue;
    const size_t had = kept.size();
    if (contexts.empty()) kept.clear();
    std::erase_if(kept, [&](const GUID& c) {
      return std::find(contexts.begin(), contexts.end(), c) != contexts.end();
    });
    if (kept.empty()) {
      hr = txn.PurgeItem(id);
      if (hr >= 0 && purged) purged->push_back(id);
    } else if (kept.size() != had) {
      hr = txn.WriteAttribute(id, kContextsTag, 0, {}, ContextsValue(kept));
    }
    if (hr < 0) return hr;
  }
  return S_OK;
}

HRESULT HistoryVersions::IsRegistered(StoreTransaction& txn, const GUID& id) {
  Moment date = 0;
  HRESULT hr = ReadTags(txn, id, &date, nullptr);
  return hr == KSCI_E_NOOBJECT ? S_FALSE : hr;
}

HRESULT HistoryVersions::CountNeeded(StoreTransaction& txn, const GUID& item, LONG* count) {
  *count = 0;
  std::vector<StoreLink> links;
  HRESULT hr = LinksFrom(txn, item, kKsVersionLink, false, &links);
  if (hr < 0) return hr;
  std::set<GUID> versions;
  for (const StoreLink& link : links) {
    if (link.key.child == item || versions.count(link.key.child)) continue;
    hr = IsRegistered(txn, link.key.child);
    if (hr < 0) return hr;
    if (hr == S_OK) versions.insert(link.key.child);
  }
  for (const GUID& version : versions) {
    std::vector<StoreLink> relations;
    hr = LinksFrom(txn, version, kKsRelatedItemLink, true, &relations);
    if (hr < 0) return hr;
    if (std::any_of(relations.begin(), relations.end(), [&](const StoreLink& l) { return l.key.child != version; })) {
      ++*count;
    }
  }
  return S_OK;
}

HRESULT HistoryVersions::Find(StoreTransaction& txn, const GUID& item, Moment at, GUID* version, GUID* level) {
  std::vector<StoreLink> links;
  HRESULT hr = LinksFrom(txn, item, kKsVersionLink, false, &links);
  if (hr < 0) return hr;
  bool any = false;
  Moment best = 0;
  for (const StoreLink& link : links) {
    Moment date = 0;
    hr = ReadTags(txn, link.key.child, &date, nullptr);
    if (hr == KSCI_E_NOOBJECT) continue;  // a purged version's link row
    if (hr < 0) return hr;
    if (hr != S_OK || (at != 0 && date > at) || (any && date < best)) continue;
    any = true;
    best = date;
    *version = link.key.child;
    if (level) *level = link.level;
  }
  return any ? S_OK : NoVersion();
}

HRESULT HistoryVersions::Revert(StoreTransaction& txn, const GUID& item, Moment at) {
  GUID version{}, level{};
  HRESULT hr = Find(txn, item, at, &version, &level);
  if (hr < 0) return hr;
  const StorePath path = RestorePath(txn, level);
  std::vector<StoreAttribute> saved, current;
  hr = txn.ListAttributes(version, {}, 0, &saved);
  if (hr >= 0) hr = txn.ListAttributes(item, path, 0, &current);
  if (hr < 0) return hr;
  std::erase_if(saved, [](const StoreAttribute& a) { return IsTag(a.name); });
  std::set<std::u16string> keep;
  for (const StoreAttribute& a : saved) keep.insert(StoreNameKey(a.name));
  for (const StoreAttribute& a : current) {
    if (keep.count(StoreNameKey(a.name)) || IsTag(a.name)) continue;
    hr = txn.WriteAttribute(item, a.name, a.mode, path, StoreValue());
    if (hr < 0) return hr;
  }
  for (const StoreAttribute& a : saved) {
    auto now = std::find_if(current.begin(), current.end(),
                            [&](const StoreAttribute& c) { return StoreNameKey(c.name) == StoreNameKey(a.name); });
    if (now != current.end() && now->value == a.value) continue;
    hr = txn.WriteAttribute(item, a.name, a.mode, path, a.value);
    if (hr < 0) return hr;
  }
  return S_OK;
}
