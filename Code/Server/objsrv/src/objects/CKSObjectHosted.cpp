// Hosted collections of a persistent object: the collections of its children or parents under a role that it
// hands out, each kept in a record so that the same request finds the same collection again, and listened to
// so that changes made in the collection reach the store (CKSObjectHostedEvents.cpp).
#include "CKSObject.h"

#include "CKSObjectCollectionEventSink.h"
#include "CKSSecurity.h"
#include "CKSTableViewCollection.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <vector>

namespace {

// The IDs of the far ends of links (children or parents, in the engine's order, each once).
HRESULT LinkedIds(CKSError& error, IEnumKSLINK* links, bool children, std::vector<GUID>& ids) {
  KSLINK batch[32];
  for (;;) {
    ULONG fetched = 0;
    HRESULT hr = links->Next(32, batch, &fetched);
    if (FAILED(hr)) return error.TakeOver(hr, links);
    for (ULONG i = 0; i < fetched; ++i) {
      const GUID& id = children ? batch[i].childId : batch[i].parentId;
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (hr != S_OK || fetched == 0) return S_OK;
  }
}

}  // namespace

// ---- The collection operations of the internal interface

HRESULT CKSObject::GetRelationsTableEx(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption,
                                       LONG chainFlag, IUnknown* filter, LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  ComPtr<IUnknown> made;
  HRESULT hr = GetHostedCollection(1, 0, role, secondRole, itemIid, linkOption, chainFlag, filter, fillOption, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSTableViewCollection, collection);
}

HRESULT CKSObject::GetRelatedCollection1(REFGUID role, REFGUID secondRole, LONG linkOption, IUnknown* filter,
                                         LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  ComPtr<IUnknown> made;
  HRESULT hr = GetHostedCollection(1, 1, role, secondRole, IID_IUnknown, linkOption, 1, filter, fillOption, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSTableViewROCollection, collection);
}

HRESULT CKSObject::GetRelatedCollection2(REFGUID role, REFGUID secondRole, REFIID itemIid, LONG linkOption,
                                         IUnknown* filter, LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  ComPtr<IUnknown> made;
  HRESULT hr = GetHostedCollection(0, 0, role, secondRole, itemIid, linkOption, 1, filter, fillOption, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSTableViewCollection, collection);
}

HRESULT CKSObject::GetRelatedCollection3(REFGUID role, REFGUID secondRole, LONG linkOption, IUnknown* filter,
                                         LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  ComPtr<IUnknown> made;
  HRESULT hr = GetHostedCollection(0, 1, role, secondRole, IID_IUnknown, linkOption, 1, filter, fillOption, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IKSTableViewROCollection, collection);
}

#define KS_RELATED_VIEW(Name, direction, ordered, iid)                                                          \
  HRESULT CKSObject::Name(LONG count, GUID* roles, GUID* itemIids, LONG linkOption, IUnknown* filter,          \
                          LONG fillOption, IUnknown** view) {                                                   \
    if (!view) return Error().Raise(E_INVALIDARG);                                                              \
    *view = nullptr;                                                                                            \
    ComPtr<IUnknown> made;                                                                                      \
    HRESULT hr = GetCombinedRelatedView(direction, ordered, count, roles, itemIids, linkOption, filter,         \
                                        fillOption, &made);                                                     \
    if (FAILED(hr)) return hr;                                                                                  \
    return Error().Ask(made.Get(), iid, view);                                                                  \
  }

KS_RELATED_VIEW(GetRelatedView1, 1, 0, IID_IKSTableViewCollection)
KS_RELATED_VIEW(GetRelatedView2, 1, 1, IID_IKSTableViewROCollection)
KS_RELATED_VIEW(GetRelatedView3, 0, 0, IID_IKSTableViewCollection)
KS_RELATED_VIEW(GetRelatedView4, 0, 1, IID_IKSTableViewROCollection)

#undef KS_RELATED_VIEW

// ---- Finding and making hosted collections

HRESULT CKSObject::FilterKey(IUnknown* filter, GUID* id, void** identity) {
  *id = GUID_NULL;
  *identity = nullptr;
  if (!filter) return S_OK;
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(KsGetPersistentObjectOf(Error(), filter, &persistent)) && persistent) {
    ComPtr<IKSObject> object;
    if (SUCCEEDED(persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) {
      HRESULT hr = object->GetID(id);
      if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    }
  }
  Error().ClearErrorInfo();
  if (*id != GUID_NULL) return S_OK;
  ComPtr<IKSThis> self;
  if (SUCCEEDED(filter->QueryInterface(IID_IKSThis, reinterpret_cast<void**>(&self)))) {
    HRESULT hr = self->GetThis(identity);
    if (FAILED(hr)) return Error().TakeOver(hr, self.Get());
  }
  return S_OK;
}

HRESULT CKSObject::FindHostedCollection(LONG direction, LONG ordered, REFGUID role, REFGUID secondRole,
                                        IUnknown* filter, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (IInternalKSObject2* main = Forward()) {
    return Error().TakeOverFailure(
        main->FindHostedCollection(direction, ordered, role, secondRole, filter, collection), main);
  }
  GUID filterId{};
  void* identity = nullptr;
  HRESULT hr = FilterKey(filter, &filterId, &identity);
  if (FAILED(hr)) return hr;
  for (const HostedRecord& record : hostedSinks_) {
    if (record.direction != direction || !record.collection || record.ordered != ordered) continue;
    if (record.filterAbsent != (filter == nullptr) || record.role != role || record.secondRole != secondRole) {
      continue;
    }
    bool match = false;
    if (!filter) {
      match = true;
    } else if (record.filterId != GUID_NULL) {
      match = record.filterId == filterId;
    } else if (record.filterIdentity) {
      match = record.filterIdentity == identity;
    }
    if (!match) continue;
    record.collection->AddRef();
    *collection = record.collection;
    return S_OK;
  }
  // "None handed out" is an answer the callers expect, not a failure to report.
  return KSOM_E_OBJECTNOTFOUND;
}

HRESULT CKSObject::GetHostedCollection(LONG direction, LONG ordered, REFGUID role, REFGUID secondRole,
                                       REFIID itemIid, LONG linkOption, LONG chainFlag, IUnknown* filter,
                                       LONG fillOption, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = S_OK;
  if (role != kKsEnclosureAssignmentLink && FAILED(hr = CheckListContentRight())) return hr;
  hr = FindHostedCollection(direction, ordered, role, secondRole, filter, collection);
  if (hr != KSOM_E_OBJECTNOTFOUND) return hr;

  // Collections over the related-item link are never cached: other objects change those links behind the
  // collection's back.
  const LONG cached = direction == 0 || role == kKsRelatedItemLink ? 0 : cacheCollections_;
  CKSTableViewCollection* made = nullptr;
  // A cached collection lives as long as this object and only points back to it (no cycle of references).
  hr = CKSTableViewCollection::CreateInstanceWith(Library(), GetSection(), static_cast<IInternalKSObject2*>(this),
                                                  ordered, cached, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IUnknown> view;
  view.Attach(static_cast<IKSTableViewROCollection*>(made));
  if (filterActive_) {
    filterActive_ = 0;
    hr = made->SetFilterActive();
    if (FAILED(hr)) return Error().TakeOver(hr, view.Get());
  }
  (void)fillOption;  // the fill below reads the store itself; see FillHosted
  // A property set given as filter names the collection's columns (a view of schema objects shows their
  // values); any other filter only scopes the record.
  ComPtr<IKSPropertyDefContainer> columns;
  if (filter && FAILED(filter->QueryInterface(IID_IKSPropertyDefContainer, reinterpret_cast<void**>(&columns)))) {
    columns = nullptr;
  }
  hr = columns ? FillHostedColumns(view.Get(), direction, role, secondRole, filter)
               : FillHosted(view.Get(), direction, role, secondRole);
  if (FAILED(hr)) return hr;

  HostedRecord record;
  record.direction = direction;
  record.role = role;
  record.secondRole = secondRole;
  record.linkOption = linkOption;
  record.chainFlag = chainFlag;
  record.ordered = ordered;
  record.cached = cached;
  record.filterAbsent = filter == nullptr;
  hr = FilterKey(filter, &record.filterId, &record.filterIdentity);
  if (FAILED(hr)) return hr;
  return KeepHosted(record, view.Get(), itemIid, collection);
}

HRESULT CKSObject::GetRelationsTable(REFGUID role, REFGUID filterId, REFIID itemIid, LONG flags, IUnknown** view) {
  if (!view) return Error().Raise(E_POINTER);
  *view = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (IInternalKSObject2* main = Forward()) {
    return Error().TakeOverFailure(main->GetRelationsTable(role, filterId, itemIid, flags, view), main);
  }
  HRESULT hr = S_OK;
  if (role != kKsEnclosureAssignmentLink && FAILED(hr = CheckListContentRight())) return hr;
  CKSTableViewCollection* made = nullptr;
  hr = CKSTableViewCollection::CreateInstanceWith(Library(), GetSection(), static_cast<IInternalKSObject2*>(this),
                                                  0, 0, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IUnknown> table;
  table.Attach(static_cast<IKSTableViewROCollection*>(made));
  // A record with a filter but neither filter ID nor identity matches no request: the caller's rows are its
  // own, so this view must not stand in for the self-filling hosted collection of the same role.
  HostedRecord record;
  record.direction = 1;
  record.role = role;
  record.linkOption = flags;
  record.chainFlag = 1;
  record.filterAbsent = false;
  record.filterId = filterId;
  return KeepHosted(record, table.Get(), itemIid, view);
}

HRESULT CKSObject::KeepHosted(const HostedRecord& record, IUnknown* view, REFIID itemIid, IUnknown** collection) {
  try {
    hostedSinks_.push_back(record);
  } catch (...) {
    return Error().Raise(E_OUTOFMEMORY);
  }
  hostedSinks_.back().collection = view;
  const LONG index = static_cast<LONG>(hostedSinks_.size()) - 1;
  HRESULT hr = ListenToHosted(view, index, itemIid, record.cached, &hostedSinks_.back().cookie);
  if (FAILED(hr)) {
    hostedSinks_.pop_back();
    return hr;
  }
  // A cached record holds a reference of its own; an uncached one only points to the collection, which tells
  // the object through its sink when it goes.
  view->AddRef();
  *collection = view;
  if (record.cached) view->AddRef();
  return S_OK;
}

HRESULT CKSObject::ListenToHosted(IUnknown* collection, LONG index, REFIID itemIid, LONG cached, DWORD* cookie) {
  ComPtr<IKSTableViewCollectionEvents> sink;
  HRESULT hr = CKSObjectCollectionEventSink::CreateInstance(GetSection(), index, itemIid,
                                                            static_cast<IKSEventSinkHost*>(this), cached != 0,
                                                            &sink);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IConnectionPointContainer> container;
  hr = Error().Ask(collection, IID_IConnectionPointContainer, &container);
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(IID_IKSTableViewCollectionEvents, &point);
  if (FAILED(hr)) return Error().TakeOver(hr, container.Get());
  hr = point->Advise(sink.Get(), cookie);
  return FAILED(hr) ? Error().TakeOver(hr, point.Get()) : S_OK;
}

// The rows are the linked objects as the store holds them, known by their IDs and keyed by their internal
// names; a chain under secondRole (children only) puts its members first, in chain order.
HRESULT CKSObject::FillHosted(IUnknown* collection, LONG direction, REFGUID role, REFGUID secondRole) {
  std::vector<GUID> ids;
  HRESULT hr = HostedIds(direction, role, secondRole, ids);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionWrite> write;
  hr = Error().Ask(collection, IID_IKSTableViewCollectionWrite, &write);
  if (FAILED(hr)) return hr;
  VARIANT none;
  VariantInit(&none);
  for (const GUID& id : ids) {
    ComPtr<IKSObject> related;
    hr = OpenById(id, &related);
    BStr name;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(related->GetInternalName(&name), related.Get());
    if (FAILED(hr)) return hr;
    VariantValue key(name.Get() ? name.Get() : u"");
    hr = write->AddEntry(0, GUID_NULL, 0, id, key.Get(), none);
    if (FAILED(hr)) return Error().TakeOver(hr, write.Get());
  }
  return S_OK;
}

HRESULT CKSObject::HostedIds(LONG direction, REFGUID role, REFGUID secondRole, std::vector<GUID>& ids) {
  ComPtr<IEnumKSLINK> links;
  // The children over the related-item kind are the hybrid parts, which the plain enumeration hides.
  HRESULT hr = direction != 1         ? EnumParents(role, &links)
               : role == kKsRelatedItemLink ? EnumHybridPartLinks(&links)
                                            : EnumChildren(role, &links);
  if (FAILED(hr)) return hr;
  if (links) hr = LinkedIds(Error(), links.Get(), direction == 1, ids);
  if (FAILED(hr) || direction != 1 || secondRole == GUID_NULL) return hr;
  ComPtr<IKSObject> current(static_cast<IInternalKSObject2*>(this));
  for (size_t placed = 0; placed < ids.size(); ++placed) {
    ComPtr<IInternalKSObject2> chain;
    hr = Error().Ask(current.Get(), IID_IInternalKSObject2, &chain);
    ComPtr<IKSObject> next;
    if (SUCCEEDED(hr)) hr = chain->GetUniqueChild(secondRole, &next);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      break;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, chain.Get());
    GUID id{};
    hr = next->GetID(&id);
    if (FAILED(hr)) return Error().TakeOver(hr, next.Get());
    auto at = std::find(ids.begin() + static_cast<std::ptrdiff_t>(placed), ids.end(), id);
    if (at == ids.end()) break;  // the chain leaves the related objects: the rest keeps the store's order
    std::rotate(ids.begin() + static_cast<std::ptrdiff_t>(placed), at, at + 1);
    current = next;
  }
  return S_OK;
}

// The values come from the engine in one fill of the related objects with the columns' paths; the rows are
// then put in the collection's order. The rows have no keys of their own: a key finds the row whose first
// column, the internal name, holds it.
HRESULT CKSObject::FillHostedColumns(IUnknown* collection, LONG direction, REFGUID role, REFGUID secondRole,
                                     IUnknown* columns) {
  std::vector<GUID> ids;
  HRESULT hr = HostedIds(direction, role, secondRole, ids);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> own;
  hr = GetParentsQuery(&own);
  if (SUCCEEDED(hr) && !own) hr = E_UNEXPECTED;
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> related;
  hr = direction == 1 ? own->Navigate1(role, 0, &related) : own->Navigate2(role, 0, &related);
  if (SUCCEEDED(hr) && !related) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, own.Get());
  ComPtr<IKSTableViewCollectionWrite> write;
  hr = Error().Ask(collection, IID_IKSTableViewCollectionWrite, &write);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(write->Fill(related.Get(), columns, -1), write.Get());
  if (FAILED(hr) || ids.size() < 2) return hr;
  ComPtr<IKSTableViewCollectionReOrder> order;
  hr = Error().Ask(collection, IID_IKSTableViewCollectionReOrder, &order);
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(order->ReOrder(static_cast<LONG>(ids.size()), ids.data()), order.Get());
  }
  return hr;
}

HRESULT CKSObject::GetCombinedRelatedView(LONG direction, LONG ordered, LONG count, const GUID* roles,
                                          const GUID* itemIids, LONG linkOption, IUnknown* filter,
                                          LONG fillOption, IUnknown** view) {
  if (count <= 0 || !roles || !itemIids || !view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  const LONG parentsQueryOnce = parentsQueryOnce_;
  const LONG filterActive = filterActive_;
  std::vector<ComPtr<IUnknown>> parts;
  try {
    parts.reserve(static_cast<size_t>(count));
  } catch (...) {
    return Error().Raise(E_OUTOFMEMORY);
  }
  for (LONG i = 0; i < count; ++i) {
    parentsQueryOnce_ = parentsQueryOnce;
    filterActive_ = filterActive;
    ComPtr<IUnknown> part;
    HRESULT hr = GetHostedCollection(direction, 0, roles[i], GUID_NULL, itemIids[i], linkOption, 1, filter,
                                     fillOption, &part);
    if (FAILED(hr)) return hr;
    parts.push_back(std::move(part));
  }
  std::vector<IUnknown*> raw;
  for (const ComPtr<IUnknown>& part : parts) raw.push_back(part.Get());
  if (count == 1) {
    // One part needs no combination: the collection itself is the view.
    *view = parts[0].Detach();
    return S_OK;
  }
  CKSTableViewCollection* combined = nullptr;
  HRESULT hr = CKSTableViewCollection::CreateCombined(Library(), count, raw.data(), ordered, &combined, &Error());
  if (FAILED(hr)) return hr;
  *view = static_cast<IKSTableViewROCollection*>(combined);
  return S_OK;
}

// ---- The list-content right

HRESULT CKSObject::CheckListContentRight() {
  CKSSecurity* security = Security();
  if (!security || security->IsPrivileged() || !security->IsRoleBased()) return S_OK;
  if (!listContentChecked_) {
    ComPtr<IKSClass> cls;
    HRESULT hr = GetClass(&cls);
    if (FAILED(hr)) return hr;
    ComPtr<IKSExtendedRoleBasedSecuredClass> rights;
    hr = Error().Ask(cls.Get(), IID_IKSExtendedRoleBasedSecuredClass, &rights);
    if (FAILED(hr)) return hr;
    BStr privilege;
    hr = rights->get_CanListContentPrivilegeName(&privilege);
    if (hr == KSOM_E_PRIVILEGENOTFOUND) {
      Error().ClearErrorInfo();
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, rights.Get());
    } else if (privilege.Get() && privilege.Get()[0]) {
      VARIANT_BOOL granted = VARIANT_TRUE;
      hr = HasPrivilegeOnObject(privilege.Get(), &granted);
      if (FAILED(hr)) return hr;
      if (!granted) listContentAllowed_ = 0;
    }
    listContentChecked_ = 1;
  }
  return listContentAllowed_ ? S_OK : Error().Raise(E_ACCESSDENIED);
}

// ---- Lifetime

void CKSObject::ReleaseHostedCollections() {
  // Each record is taken out of the table before its collection goes, so that the sink's last call finds no
  // record to clear. A cached collection is embedded: every reference taken on it would be one on this object,
  // which is going, so its last reference is only released (it lets its sinks go itself) and nothing asks it
  // for anything first.
  std::vector<HostedRecord> records;
  records.swap(hostedSinks_);
  for (HostedRecord& record : records) {
    if (!record.cached || !record.collection) continue;
    record.collection->Release();
    record.collection = nullptr;
  }
}
