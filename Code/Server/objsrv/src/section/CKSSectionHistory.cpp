// The history of a section: the older versions kept below its current context, listed as a read-only table view
// and removed (the version items, whose content streams the engine removes with them when the removal commits;
// the streams-only form removes the streams alone), with the date of the last removal kept as "_REMOVEDHISTORY" on
// the current context's item. One object's history also takes its ended revisions, whole or (streams-only) their
// content alone.
#include "CKSSection.h"

#include "CKSTableViewCollection.h"
#include "KsModelIds.h"
#include "KsSectionIds.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>

#include <algorithm>

namespace {

constexpr DATE kOneMillisecond = 1.0 / 86400000.0;

VariantValue DateValue(DATE date) {
  VariantValue value(date);
  value.Ptr()->vt = VT_DATE;
  return value;
}

}  // namespace

// Children first: a context's sub-contexts come before it, so the list ends with contextId.
HRESULT CKSSection::CollectLinkedIds(REFGUID contextId, bool withUserContexts, std::vector<GUID>& ids) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = service->OpenItem(contextId, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  std::vector<GUID> children;
  for (const GUID& linkClass : {kKsSubContextLink, kKsUserContextLink}) {
    if (linkClass == kKsUserContextLink && !withUserContexts) continue;
    GUID role = linkClass;
    ComPtr<IEnumKSLINK> links;
    hr = item->EnumChildren(&role, 1, 1, 0, nullptr, &links);
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    for (;;) {
      KSLINK link{};
      ULONG fetched = 0;
      hr = links->Next(1, &link, &fetched);
      if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
      if (fetched == 0) break;
      // A context reached twice (or a cycle in a damaged vault) is listed once.
      if (std::find(ids.begin(), ids.end(), link.childId) == ids.end() &&
          std::find(children.begin(), children.end(), link.childId) == children.end()) {
        children.push_back(link.childId);
      }
    }
  }
  for (const GUID& child : children) {
    if (std::find(ids.begin(), ids.end(), child) != ids.end()) continue;
    if (FAILED(hr = CollectLinkedIds(child, withUserContexts, ids))) return hr;
  }
  ids.push_back(contextId);
  return S_OK;
}

// The history version items registered for the contexts with a date before date, each once.
HRESULT CKSSection::CollectHistoryItems(const std::vector<GUID>& contexts, DATE date, std::vector<GUID>& items) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  for (const GUID& context : contexts) {
    ComPtr<IUnknown> made;
    hr = service->HistoryItems(context, date, &made);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    ComPtr<IKSEngineQuery> set;
    if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, set.ReleaseAndGetAddressOf()))) return hr;
    ULONG count = 0;
    if (FAILED(hr = set->Count(&count))) return Error().TakeOver(hr, set.Get());
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      if (FAILED(hr = set->GetAt(i, &id))) return Error().TakeOver(hr, set.Get());
      if (std::find(items.begin(), items.end(), id) == items.end()) items.push_back(id);
    }
  }
  return S_OK;
}

HRESULT CKSSection::GetHistoryObjects(DATE date, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  return Error().Guard([&]() -> HRESULT {
    ComPtr<IKSCompoundItemService> service;
    HRESULT result = get_CompoundItemService(&service);
    if (FAILED(result)) return result;
    ComPtr<IKSItem> contextItem;
    if (FAILED(result = CurrentContextItem(&contextItem))) return result;
    std::vector<GUID> contexts;
    if (contextItem && FAILED(result = CollectLinkedIds(CurrentContextId(), false, contexts))) return result;
    std::vector<GUID> versions;
    if (FAILED(result = CollectHistoryItems(contexts, date, versions))) return result;

    ComPtr<CKSTableViewCollection> view;
    result = CKSTableViewCollection::CreateInstanceWith(Library(), static_cast<IKSInternalSection*>(this), nullptr,
                                                        1, 0, view.ReleaseAndGetAddressOf());
    if (FAILED(result)) return Error().Raise(result);
    IKSTableViewWrite* writer = static_cast<IKSTableViewWrite*>(view.Get());
    // One row per version dated before date: the version, its date less a millisecond (the state just before
    // it), and the ID text of the object it belongs to.
    std::vector<GUID> rowIds;
    std::vector<VariantValue> rowValues;
    for (const GUID& versionId : versions) {
      ComPtr<IKSItem> version;
      result = service->OpenItem(versionId, &version);
      if (FAILED(result)) return Error().TakeOver(result, service.Get());
      GUID role = kKsVersionLink;
      ComPtr<IEnumKSLINK> links;
      result = version->EnumParents(&role, 1, 1, 0, nullptr, &links);
      if (FAILED(result)) return Error().TakeOver(result, version.Get());
      KSLINK link{};
      ULONG fetched = 0;
      if (FAILED(result = links->Next(1, &link, &fetched))) return Error().TakeOver(result, links.Get());
      if (fetched == 0 || link.created == 0 || link.created >= date) continue;
      BStr objectText;
      if (FAILED(result = IdToString(link.parentId, &objectText))) return result;
      rowIds.push_back(versionId);
      rowValues.emplace_back(DateValue(link.created - kOneMillisecond));
      rowValues.emplace_back(objectText.Get());
    }
    const LONG rows = static_cast<LONG>(rowIds.size());
    if (rows > 0) {
      result = writer->AppendRows(rows, 1, 2);
      if (SUCCEEDED(result)) {
        std::vector<VARIANT> values;
        for (VariantValue& value : rowValues) values.push_back(value.Get());
        result = writer->SetRows(0, rows, rows, rowIds.data(), static_cast<LONG>(values.size()), values.data());
      }
      if (FAILED(result)) return Error().TakeOver(result, writer);
    }
    return view->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(collection)) == S_OK
               ? S_OK
               : view->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(collection));
  });
}

HRESULT CKSSection::PresentRemovedHistoryDate(DATE* removed) {
  *removed = 0;
  if (!database_ || contextPath_.GetLevelCount() == 0) return S_OK;
  // The data store's plain form of a transaction: no section, no levels, read only; it is dropped, never committed.
  ComPtr<IUnknown> begun;
  HRESULT hr = database_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &begun);
  if (FAILED(hr)) return Error().TakeOver(hr, database_.Get());
  ComPtr<IKSTransaction> present;
  if (FAILED(hr = Error().Ask(begun.Get(), IID_IKSTransaction, present.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = present->Start())) return Error().TakeOver(hr, present.Get());
  ComPtr<IKSServiceProvider> services;
  ComPtr<IUnknown> made;
  ComPtr<IKSCompoundItemService> service;
  ComPtr<IKSItem> item;
  VariantValue value;
  if (SUCCEEDED(hr = Error().Ask(present.Get(), IID_IKSServiceProvider, services.ReleaseAndGetAddressOf()))) {
    hr = services->GetService(IID_IKSCompoundItemService, &made);
    if (FAILED(hr)) Error().TakeOver(hr, services.Get());
  }
  if (SUCCEEDED(hr)) hr = Error().Ask(made.Get(), IID_IKSCompoundItemService, service.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = service->OpenItem(CurrentContextId(), &item);
    if (hr == KSCI_E_NOOBJECT) {
      // A vault whose root context was never made has removed nothing.
      Error().ClearErrorInfo();
      hr = S_FALSE;
    } else if (FAILED(hr)) {
      Error().TakeOver(hr, service.Get());
    }
  }
  if (hr == S_OK) {
    hr = item->GetAttribute(BStr(u"_REMOVEDHISTORY").Get(), 0, nullptr, &value);
    if (FAILED(hr)) Error().TakeOver(hr, item.Get());
  }
  item.Reset();
  service.Reset();
  made.Reset();
  services.Reset();
  present->Abort();
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_DATE) *removed = value.Get().date;
  return S_OK;
}

HRESULT CKSSection::WriteRemovedHistoryDate(DATE date) {
  ComPtr<IKSItem> item;
  HRESULT hr = CurrentContextItem(&item);
  if (FAILED(hr)) return hr;
  if (!item) return Error().Raise(E_UNEXPECTED);
  VariantValue value = DateValue(date);
  hr = item->SetAttribute(BStr(u"_REMOVEDHISTORY").Get(), 1, 0, nullptr, value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, item.Get()) : S_OK;
}

HRESULT CKSSection::RemoveHistory(DATE date, SHORT streamsOnly) {
  return RemoveHistoryKeepingMoments(date, streamsOnly != 0, {});
}

HRESULT CKSSection::RemoveHistoryShowing(DATE date, LONG momentCount, DATE* moments) {
  if (momentCount < 0 || (momentCount > 0 && !moments)) return Error().Raise(E_INVALIDARG);
  return RemoveHistoryKeepingMoments(date, false, std::vector<DATE>(moments, moments + momentCount));
}

HRESULT CKSSection::RemoveHistoryKeepingMoments(DATE date, bool streamsOnly, const std::vector<DATE>& moments) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  // A refusal comes before anything is written: the caller's transaction stays as it was.
  ComPtr<IKSItem> contextItem;
  if (FAILED(hr = CurrentContextItem(&contextItem)) || FAILED(hr = RequireRightToDestroy(contextItem.Get()))) {
    return hr;
  }
  hr = Error().Guard([&] { return RemoveHistoryInTransaction(date, streamsOnly, moments); });
  // What was removed in part must not be committed: the whole transaction is abandoned.
  if (FAILED(hr)) Abort();
  return hr;
}

HRESULT CKSSection::RemoveHistoryInTransaction(DATE date, bool streamsOnly, const std::vector<DATE>& moments) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> contextItem;
  if (FAILED(hr = CurrentContextItem(&contextItem))) return hr;
  if (!contextItem) return Error().Raise(E_UNEXPECTED);
  if (!streamsOnly) {
    if (date == 0 && FAILED(hr = get_Moment(&date))) return hr;
    if (FAILED(hr = WriteRemovedHistoryDate(date))) return hr;
  }
  // Below the root context the removal keeps to the current context's sub-tree; in the root it takes every
  // context (no IDs given to the purge).
  const GUID& current = CurrentContextId();
  const bool inRoot = current == contextPath_.GetLevelIds()[0];
  std::vector<GUID> subtree;
  if (FAILED(hr = CollectLinkedIds(current, true, subtree))) return hr;
  std::vector<GUID> versions;
  if (FAILED(hr = CollectHistoryItems(subtree, date, versions))) return hr;
  // Besides the registered history versions, the ended revisions of every object: the engine knows nothing of
  // them. They are listed before anything is purged, and a registered version among them keeps to the rules of
  // the registered ones (whole, when another context keeps it).
  std::vector<GUID> revisions;
  if (FAILED(hr = CollectEndedRevisionsOfAll(date, inRoot ? nullptr : &subtree, moments, revisions))) return hr;
  std::erase_if(revisions,
                [&](const GUID& id) { return std::find(versions.begin(), versions.end(), id) != versions.end(); });
  // An ended revision's own streams are removed here, in the transaction, so that they stay when it is abandoned.
  if (FAILED(hr = RemoveContentStreams(revisions))) return hr;
  if (!streamsOnly) {
    // The purge takes a version only when no other context keeps it, and the engine removes the content streams
    // of what it purged when the transaction commits: a version that a context outside the sub-tree still keeps
    // keeps its streams.
    if (FAILED(hr = service->SetMode(1))) return Error().TakeOver(hr, service.Get());
    std::vector<GUID> contexts = inRoot ? std::vector<GUID>{} : subtree;
    hr = service->PurgeOlderThan(date, static_cast<LONG>(contexts.size()), contexts.data());
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    if (revisions.empty()) return S_OK;
    hr = service->Purge(static_cast<LONG>(revisions.size()), revisions.data(), date);
    return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
  }
  // A version that a context outside the sub-tree keeps as well is still that context's history: its streams stay.
  if (!inRoot && !versions.empty() && FAILED(hr = DropVersionsKeptOutside(subtree, date, versions))) return hr;
  return RemoveContentStreams(versions);
}

// The objects that hold a version link, in any context: the objects whose ended revisions a removal looks at.
HRESULT CKSSection::CollectVersionedObjects(std::vector<GUID>& objects) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  if (FAILED(hr = service->CreateQuery(0, 1, 0, 0, &made))) return Error().TakeOver(hr, service.Get());
  ComPtr<IKSEngineQuery> all, holders;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, all.ReleaseAndGetAddressOf()))) return hr;
  // The parents over the version link, on every context level. The step follows live links only, and every
  // object keeps a live link to its current revision.
  GUID link = kKsVersionLink;
  if (FAILED(hr = all->StepLink(2, &link, 0, 1, 0, nullptr, 0, holders.ReleaseAndGetAddressOf()))) {
    return Error().TakeOver(hr, all.Get());
  }
  if (!holders) return S_OK;
  ULONG count = 0;
  if (FAILED(hr = holders->Count(&count))) return Error().TakeOver(hr, holders.Get());
  for (ULONG i = 0; i < count; ++i) {
    GUID id{};
    if (FAILED(hr = holders->GetAt(i, &id))) return Error().TakeOver(hr, holders.Get());
    objects.push_back(id);
  }
  return S_OK;
}

// The ended revisions of every object, by the rules of one object's removal, less those the vault showed at one
// of moments.
HRESULT CKSSection::CollectEndedRevisionsOfAll(DATE date, const std::vector<GUID>* contexts,
                                               const std::vector<DATE>& moments, std::vector<GUID>& revisions) {
  std::vector<GUID> objects;
  HRESULT hr = CollectVersionedObjects(objects);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  for (const GUID& objectId : objects) {
    ComPtr<IKSItem> object;
    if (FAILED(hr = service->OpenItem(objectId, &object))) return Error().TakeOver(hr, service.Get());
    if (FAILED(hr = CollectEndedRevisions(object.Get(), objectId, date, contexts, moments, revisions))) return hr;
  }
  return S_OK;
}

// Leaves out of versions those that a context outside subtree keeps in its history before date as well.
HRESULT CKSSection::DropVersionsKeptOutside(const std::vector<GUID>& subtree, DATE date, std::vector<GUID>& versions) {
  std::vector<GUID> all, outside, keptElsewhere;
  HRESULT hr = CollectLinkedIds(contextPath_.GetLevelIds()[0], true, all);
  if (FAILED(hr)) return hr;
  for (const GUID& id : all) {
    if (std::find(subtree.begin(), subtree.end(), id) == subtree.end()) outside.push_back(id);
  }
  if (FAILED(hr = CollectHistoryItems(outside, date, keptElsewhere))) return hr;
  std::erase_if(versions, [&](const GUID& id) {
    return std::find(keptElsewhere.begin(), keptElsewhere.end(), id) != keptElsewhere.end();
  });
  return S_OK;
}

// Removes the content streams of the items in the transaction: an abandoned transaction keeps them.
HRESULT CKSSection::RemoveContentStreams(const std::vector<GUID>& items) {
  if (items.empty()) return S_OK;
  ComPtr<IKSStreamService> streams;
  HRESULT hr = get_StreamService(&streams);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItemCopyService> streamVersions;
  if (FAILED(hr = Error().Ask(streams.Get(), IID_IKSItemCopyService, streamVersions.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  for (const GUID& item : items) {
    if (FAILED(hr = streamVersions->RemoveStreams(item))) return Error().TakeOver(hr, streamVersions.Get());
  }
  return S_OK;
}

HRESULT CKSSection::RemoveObjectHistory(REFGUID objectId, DATE before, SHORT streamsOnly) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  ComPtr<IKSItem> object;
  hr = service->OpenItem(objectId, &object);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  // A refusal comes before anything is written: the caller's transaction stays as it was.
  if (FAILED(hr = RequireRightToDestroy(object.Get()))) return hr;
  hr = Error().Guard([&] { return RemoveObjectHistoryInTransaction(object.Get(), before, streamsOnly != 0); });
  // What was removed in part must not be committed: the whole transaction is abandoned.
  if (FAILED(hr)) Abort();
  return hr;
}

HRESULT CKSSection::RemoveObjectHistoryInTransaction(IKSItem* object, DATE date, bool streamsOnly) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> contextItem;
  if (FAILED(hr = CurrentContextItem(&contextItem))) return hr;
  if (!contextItem) return Error().Raise(E_UNEXPECTED);
  if (date == 0 && FAILED(hr = get_Moment(&date))) return hr;
  GUID objectId{};
  if (FAILED(hr = object->GetID(&objectId))) return Error().TakeOver(hr, object);

  const GUID& current = CurrentContextId();
  const bool inRoot = current == contextPath_.GetLevelIds()[0];
  std::vector<GUID> subtree, versions;
  if (FAILED(hr = CollectLinkedIds(current, true, subtree))) return hr;
  if (FAILED(hr = CollectHistoryItems(subtree, date, versions))) return hr;
  // Only this object's versions: the version link runs from the object to each of them.
  std::vector<GUID> own;
  for (const GUID& versionId : versions) {
    ComPtr<IKSItem> version;
    if (FAILED(hr = service->OpenItem(versionId, &version))) return Error().TakeOver(hr, service.Get());
    GUID role = kKsVersionLink;
    ComPtr<IEnumKSLINK> links;
    if (FAILED(hr = version->EnumParents(&role, 1, 1, 0, nullptr, &links))) return Error().TakeOver(hr, version.Get());
    KSLINK link{};
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(1, &link, &fetched))) return Error().TakeOver(hr, links.Get());
    if (fetched != 0 && link.parentId == objectId) own.push_back(versionId);
  }
  // A version that a context outside the sub-tree keeps as well is still that context's history: it stays whole,
  // with its streams.
  if (!own.empty() && !inRoot && FAILED(hr = DropVersionsKeptOutside(subtree, date, own))) return hr;
  std::vector<GUID> revisions;
  if (FAILED(hr = CollectEndedRevisions(object, objectId, date, inRoot ? nullptr : &subtree, {}, revisions))) {
    return hr;
  }
  std::erase_if(revisions,
                [&](const GUID& id) { return std::find(own.begin(), own.end(), id) != own.end(); });
  if (own.empty() && revisions.empty()) return S_OK;
  // The streams-only form takes the content of exactly what the whole removal would take, and keeps the items:
  // removed in the transaction, so that an abandoned one keeps the streams.
  if (streamsOnly) {
    own.insert(own.end(), revisions.begin(), revisions.end());
    return RemoveContentStreams(own);
  }
  // The engine's purge takes the content streams only of the history versions it registered: an ended revision's
  // own streams are removed here, in the transaction, so that they stay when it is abandoned.
  if (FAILED(hr = RemoveContentStreams(revisions))) return hr;
  own.insert(own.end(), revisions.begin(), revisions.end());
  // The engine removes the purged versions' content streams when the transaction commits, and keeps them when it
  // is abandoned.
  hr = service->Purge(static_cast<LONG>(own.size()), own.data(), date);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

// The revisions of the object that ended before date: each revision is a version item behind the object's
// version link, and it is history once no context shows it any more. So an item is taken only when every link to
// it has ended, and ended before date; the current revision, and the one a working copy was made from, still have
// a live link and stay. With contexts, every link to the item must also have been made in one of them: a revision
// that another context made or shows is that context's history. A link live at one of moments (a kept baseline's)
// still shows the revision there, so it counts as not ended.
HRESULT CKSSection::CollectEndedRevisions(IKSItem* object, REFGUID objectId, DATE date,
                                          const std::vector<GUID>* contexts, const std::vector<DATE>& moments,
                                          std::vector<GUID>& revisions) {
  GUID role = kKsVersionLink;
  ComPtr<IEnumKSLINK> links;
  // Every context's links, the ended ones too.
  HRESULT hr = object->EnumChildren(&role, 0, 0, 0, nullptr, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  struct Revision {
    GUID id;
    bool ended;
  };
  std::vector<Revision> seen;
  for (;;) {
    KSLINK link{};
    ULONG fetched = 0;
    hr = links->Next(1, &link, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) break;
    if (link.childId == objectId) continue;
    const bool shownAtMoment = std::any_of(moments.begin(), moments.end(), [&](DATE moment) {
      return link.created <= moment && (link.deleted == 0 || link.deleted > moment);
    });
    const bool ended =
        link.deleted != 0 && link.deleted < date && !shownAtMoment &&
        (!contexts || std::find(contexts->begin(), contexts->end(), link.createdContext) != contexts->end());
    auto at = std::find_if(seen.begin(), seen.end(), [&](const Revision& r) { return r.id == link.childId; });
    if (at == seen.end()) {
      seen.push_back({link.childId, ended});
    } else {
      at->ended = at->ended && ended;
    }
  }
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  for (const Revision& revision : seen) {
    if (!revision.ended) continue;
    bool inUse = false;
    if (FAILED(hr = IsEndedRevisionInUse(service.Get(), objectId, revision.id, &inUse))) return hr;
    if (!inUse) revisions.push_back(revision.id);
  }
  return S_OK;
}

// Whether anything but the object's ended revision links still holds the revision item: a live link of any kind
// to or from it, or a version link from another object. Such an item is not this object's history alone.
HRESULT CKSSection::IsEndedRevisionInUse(IKSCompoundItemService* service, REFGUID objectId, REFGUID revisionId,
                                         bool* inUse) {
  *inUse = false;
  ComPtr<IKSItem> item;
  HRESULT hr = service->OpenItem(revisionId, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, service);
  for (const bool parents : {true, false}) {
    ComPtr<IEnumKSLINK> links;
    // Every context's links of every kind, the ended ones too.
    hr = parents ? item->EnumParents(nullptr, 0, 0, 0, nullptr, &links)
                 : item->EnumChildren(nullptr, 0, 0, 0, nullptr, &links);
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    for (;;) {
      KSLINK link{};
      ULONG fetched = 0;
      hr = links->Next(1, &link, &fetched);
      if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
      if (fetched == 0) break;
      const bool ownRevisionLink =
          parents && link.linkKind == kKsVersionLink && link.parentId == objectId && link.deleted != 0;
      if (!ownRevisionLink) {
        *inUse = true;
        return S_OK;
      }
    }
  }
  return S_OK;
}
