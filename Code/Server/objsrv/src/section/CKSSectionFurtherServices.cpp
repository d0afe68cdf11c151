// The section's smaller services: object queries and table views over its vault, named sequence counters, facts
// about the vault and the section, pass-through calls to the engine and the data store, the purge of one object
// and the list of documents created in the transaction.
#include "CKSSection.h"

#include "CKSObjectQuery.h"
#include "CKSRunningKSObjects.h"
#include "CKSTableViewCollection.h"
#include "CKSWrapperCore.h"
#include "KsClassFactsForgetting.h"
#include "KsEngineSetIds.h"
#include "KsModelIds.h"
#include "KsObjectRules.h"
#include "KsSectionIds.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>

#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>

#include <algorithm>

namespace {

constexpr IID kCompactItemsFace = {0x275D9382, 0xA063, 0x11D1, {0x86, 0x97, 0x00, 0x00, 0x4B, 0x20, 0x68, 0xBC}};

}  // namespace

// ---- Queries and table views

// The engine set a section query starts from: every item of a single-vault store (or, without context and
// without scope, of any store), else the objects of this vault narrowed over the version links, in the current
// context unless withoutContext.
HRESULT CKSSection::MakeEngineQuery(LONG scope, LONG withoutContext, ComPtr<IKSEngineQuery>& query) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  LONG sections = 0;
  hr = dataStore_->get_SectionCount(&sections);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  ComPtr<IUnknown> made;
  ComPtr<IKSEngineQuery> start;
  if (sections < 2 || (withoutContext && scope == 0)) {
    hr = service->CreateQuery(0, 1, 0, 0, &made);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, start.ReleaseAndGetAddressOf()))) return hr;
    if (withoutContext && scope == 0) {
      query = std::move(start);
      return S_OK;
    }
  } else {
    KSDataStoreId store{};
    hr = dataStore_->get_DataStoreId(&store);
    if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
    GUID sectionItem = KsSectionItemId(number_, store);
    hr = service->CreateItemSet(1, &sectionItem, &made);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, start.ReleaseAndGetAddressOf()))) return hr;
  }
  GUID link = kKsVersionLink;
  std::vector<GUID> levels;
  if (!withoutContext) levels.assign(contextPath_.GetLevelIds(), contextPath_.GetLevelIds() + contextPath_.GetLevelCount());
  hr = start->StepLink(2, &link, withoutContext ? 0 : 1, 1, static_cast<LONG>(levels.size()), levels.data(), 0,
                       query.ReleaseAndGetAddressOf());
  return FAILED(hr) ? Error().TakeOver(hr, start.Get()) : S_OK;
}

HRESULT CKSSection::WrapEngineQuery(IKSEngineQuery* engineQuery, IKSObjectQuery** query) {
  ComPtr<IKSInternalObjectQuery> made;
  HRESULT hr = CKSObjectQuery::CreateInSectionContext(static_cast<IKSInternalSection*>(this),
                                                      static_cast<IKSInternalSection*>(this), engineQuery,
                                                      made.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().Raise(hr);
  *query = made.Detach();  // IKSInternalObjectQuery derives from IKSObjectQuery
  return S_OK;
}

HRESULT CKSSection::CreateQuery(LONG scope, LONG withoutContext, IKSObjectQuery** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> engineQuery;
  if (FAILED(hr = MakeEngineQuery(scope, withoutContext, engineQuery))) {
    return Error().Raise(KSOM_E_CANNOTCREATEQUERY, 1);
  }
  return WrapEngineQuery(engineQuery.Get(), query);
}

// A stored query hands over its definition as its engine set; this section's engine makes the set anew from
// its members, kept to the objects this section's own query holds (its vault, its context, its transaction and
// its caller's read filter), not those of the section the stored query came from.
HRESULT CKSSection::CreateQueryFromDefinition(IKSObjectQuery* stored, IKSObjectQuery** query) {
  if (query) *query = nullptr;
  if (!stored || !query) return Error().Raise(E_INVALIDARG);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSEngineQuery> definition;
  if (FAILED(hr = stored->get_EngineQuery(&definition))) return Error().TakeOver(hr, stored);
  if (!definition) return Error().Raise(E_INVALIDARG);
  std::vector<GUID> members;
  if (FAILED(hr = KsEngineSetIds(Error(), definition.Get(), members))) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  ComPtr<IUnknown> made;
  ComPtr<IKSEngineQuery> given, visible, engineQuery;
  hr = service->CreateItemSet(static_cast<LONG>(members.size()), members.data(), &made);
  if (SUCCEEDED(hr)) {
    hr = made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(given.ReleaseAndGetAddressOf()));
  }
  if (SUCCEEDED(hr)) hr = MakeEngineQuery(1, 0, visible);
  if (SUCCEEDED(hr)) hr = visible->Intersect(given.Get(), engineQuery.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().Raise(KSOM_E_CANNOTCREATEQUERY, 1);
  return WrapEngineQuery(engineQuery.Get(), query);
}

HRESULT CKSSection::CreateQueryFromEngineQuery(IKSEngineQuery* engineQuery, IKSObjectQuery** query) {
  if (!engineQuery || !query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  return WrapEngineQuery(engineQuery, query);
}

HRESULT CKSSection::CreateTableViewCollection(LONG mode, IUnknown** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<CKSTableViewCollection> view;
  hr = CKSTableViewCollection::CreateInstanceWith(Library(), static_cast<IKSInternalSection*>(this), nullptr, mode,
                                                  0, view.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Error().Raise(hr);
  return view->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(collection));
}

// ---- Sequence counters

// The null ID names the section itself.
HRESULT CKSSection::SequenceOwner(REFGUID id, GUID* owner) {
  *owner = id == GUID_NULL ? sectionId_ : id;
  return S_OK;
}

HRESULT CKSSection::get_SequenceNumber(REFGUID id, BSTR name, ULONG* value) {
  if (!name || !value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  GUID owner{};
  SequenceOwner(id, &owner);
  hr = service->GetCounter(&owner, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

HRESULT CKSSection::get_NextSequenceNumber(REFGUID id, BSTR name, ULONG* value) {
  if (!name || !value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  GUID owner{};
  SequenceOwner(id, &owner);
  hr = service->NextCounter(&owner, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

HRESULT CKSSection::ResetSequence(REFGUID id, BSTR name, ULONG value) {
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  GUID owner{};
  SequenceOwner(id, &owner);
  hr = service->ResetCounter(&owner, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

// ---- Facts about the vault and the section

HRESULT CKSSection::get_UsesExternalEnvironment(VARIANT_BOOL* external) {
  if (!external) return Error().Raise(E_INVALIDARG);
  *external = externalMetaStore_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSSection::get_Path(SHORT connection, BSTR* path) {
  return GetFileSystemServicePath(connection ? 0x1 | 0x4 : 0, path);
}

HRESULT CKSSection::get_UseDocumentTypeSecurity(SHORT* use) {
  if (!use) return Error().Raise(E_POINTER);
  *use = 0;
  if (useDocumentTypeSecurity_ < 0) {
    ComPtr<IKSMetaStore> metaStore;
    HRESULT hr = get_MetaStore(&metaStore);
    if (FAILED(hr)) return hr;
    // The switch is a value of the meta store's object, which the meta store's wrapper does not read itself.
    ComPtr<IUnknown> storeObject;
    if (FAILED(hr = KsGetPersistentObjectOf(Error(), metaStore.Get(), &storeObject))) return hr;
    VARIANT_BOOL value = VARIANT_FALSE;
    if (FAILED(hr = KsGetUseDocumentTypeSecurity(Error(), storeObject.Get(), &value))) return hr;
    useDocumentTypeSecurity_ = value != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  }
  *use = useDocumentTypeSecurity_;
  return S_OK;
}

HRESULT CKSSection::get_SectionText(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!sectionText_.Get() || !*sectionText_.Get()) return S_OK;
  *text = SysAllocString(sectionText_.Get());
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::put_SectionText(BSTR text) {
  if (!text || !*text) {
    sectionText_ = BStr();
    return S_OK;
  }
  BStr copy(text);
  if (!copy.Get()) return Error().Raise(E_OUTOFMEMORY);
  sectionText_ = std::move(copy);
  return S_OK;
}

HRESULT CKSSection::get_OpenMoment(DATE* moment) {
  if (!moment) return Error().Raise(E_POINTER);
  *moment = moment_.Type() == VT_DATE ? moment_.Get().date : 0;
  return S_OK;
}

HRESULT CKSSection::get_AsyncErrorSink(IKSAsyncErrorSink** sink) {
  if (!sink) return Error().Raise(E_POINTER);
  *sink = ComPtr<IKSAsyncErrorSink>(errorSink_).Detach();
  return S_OK;
}

// ---- Pass-through calls

HRESULT CKSSection::CompactItems() {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMomentService> face;
  if (FAILED(hr = Error().Ask(service.Get(), kCompactItemsFace, face.ReleaseAndGetAddressOf()))) return hr;
  hr = face->CompactItems();
  return FAILED(hr) ? Error().TakeOver(hr, face.Get()) : hr;
}

HRESULT CKSSection::CompressDatabase(IUnknown* progress, LONG* result) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = service->CompressDatabase(progress, result);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : hr;
}

HRESULT CKSSection::GetDiskSizes(ULONG* dataTotal, ULONG* dataFree, ULONG* streamTotal, ULONG* streamFree) {
  ComPtr<IKSStreamService> streams;
  HRESULT hr = get_StreamService(&streams);
  if (FAILED(hr)) return hr;
  hr = streams->GetDiskSizes(dataTotal, dataFree, streamTotal, streamFree);
  return FAILED(hr) ? Error().TakeOver(hr, streams.Get()) : hr;
}

HRESULT CKSSection::GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = service->GetDBDriverVersionInfo(engine, version, driver);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : hr;
}

HRESULT CKSSection::EnterExclusive() {
  HRESULT hr = dataStore_->EnterExclusive();
  return FAILED(hr) ? Error().TakeOver(hr, dataStore_.Get()) : hr;
}

HRESULT CKSSection::LeaveExclusive() {
  HRESULT hr = dataStore_->LeaveExclusive();
  return FAILED(hr) ? Error().TakeOver(hr, dataStore_.Get()) : hr;
}

// ---- Purge of one object

HRESULT CKSSection::PurgeObject(REFGUID id) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  return Error().Guard([&]() -> HRESULT {
    GUID start = id;
    ComPtr<IUnknown> made;
    HRESULT result = service->CreateItemSet(1, &start, &made);
    if (FAILED(result)) return Error().TakeOver(result, service.Get());
    ComPtr<IKSEngineQuery> set;
    if (FAILED(result = Error().Ask(made.Get(), IID_IKSEngineQuery, set.ReleaseAndGetAddressOf()))) return result;
    ULONG count = 0;
    if (FAILED(result = set->Count(&count))) return Error().TakeOver(result, set.Get());
    if (count != 1) return S_OK;
    ComPtr<IKSItem> item;
    result = service->OpenItem(id, &item);
    if (result == KSCI_E_NOOBJECT) {
      Error().ClearErrorInfo();  // no such object: nothing to purge
      return S_OK;
    }
    if (FAILED(result)) return Error().TakeOver(result, service.Get());
    if (FAILED(result = RequireRightToDestroy(item.Get()))) return result;
    // What belongs to the object: the items related to it either way, then its versions, hybrid parts and
    // stream items.
    auto addStep = [&](LONG kind, const GUID& linkClass) -> HRESULT {
      GUID link = linkClass;
      ComPtr<IKSEngineQuery> reached, joined;
      HRESULT step = set->StepLink(kind, &link, 0, 1, 0, nullptr, 0, reached.ReleaseAndGetAddressOf());
      if (SUCCEEDED(step)) step = set->Union(reached.Get(), joined.ReleaseAndGetAddressOf());
      if (FAILED(step)) return Error().TakeOver(step, set.Get());
      set = std::move(joined);
      return S_OK;
    };
    if (FAILED(result = addStep(1, kKsWorkflowStateLink)) || FAILED(result = addStep(2, kKsWorkflowStateLink)) ||
        FAILED(result = addStep(1, kKsVersionLink)) || FAILED(result = addStep(1, kKsRelatedItemLink)) ||
        FAILED(result = addStep(1, kKsStreamItemLink))) {
      return result;
    }
    std::vector<GUID> ids;
    if (FAILED(result = KsEngineSetIds(Error(), set.Get(), ids))) return result;
    ComPtr<IKSStreamService> streams;
    if (FAILED(result = get_StreamService(&streams))) return result;
    ComPtr<IKSItemCopyService> streamVersions;
    if (FAILED(result = Error().Ask(streams.Get(), IID_IKSItemCopyService, streamVersions.ReleaseAndGetAddressOf()))) {
      return result;
    }
    for (const GUID& item : ids) {
      if (FAILED(result = streamVersions->RemoveStreams(item))) return Error().TakeOver(result, streamVersions.Get());
    }
    if (FAILED(result = service->Purge(static_cast<LONG>(ids.size()), ids.data(), 0)) ||
        FAILED(result = service->CompleteSet(set.Get()))) {
      return Error().TakeOver(result, service.Get());
    }
    // Class facts: a purged class or storage must not be answered from the process's cache.
    KsForgetClassFactsOfPurge(static_cast<IKSInternalSection*>(this), static_cast<LONG>(ids.size()), ids.data());
    // The live object, when the section holds one, no longer has a stored item.
    running_->Flush();
    return S_OK;
  });
}

// ---- An object updated through the section

// The object's item set, when it holds the one item, is followed over the version link and handed to the
// engine's completion, which brings the item's versions up to date.
HRESULT CKSSection::UpdateObjectThroughSection(REFGUID id) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  GUID start = id;
  ComPtr<IUnknown> made;
  if (FAILED(hr = service->CreateItemSet(1, &start, &made))) return Error().TakeOver(hr, service.Get());
  ComPtr<IKSEngineQuery> set;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, set.ReleaseAndGetAddressOf()))) return hr;
  ULONG count = 0;
  if (FAILED(hr = set->Count(&count))) return Error().TakeOver(hr, set.Get());
  if (count != 1) return S_OK;
  GUID link = kKsVersionLink;
  ComPtr<IKSEngineQuery> versions;
  if (FAILED(hr = set->StepLink(1, &link, 0, 1, 0, nullptr, 0, versions.ReleaseAndGetAddressOf()))) {
    return Error().TakeOver(hr, set.Get());
  }
  hr = service->CompleteSet(versions.Get());
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

// ---- Documents created in the transaction

HRESULT CKSSection::ClearCreatedDocuments() {
  createdDocuments_.clear();
  createdDocuments_.shrink_to_fit();
  return S_OK;
}

HRESULT CKSSection::RemoveCreatedDocument(REFGUID id) {
  auto found = std::find_if(createdDocuments_.begin(), createdDocuments_.end(),
                            [&](const CreatedDocument& record) { return record.id == id; });
  if (found != createdDocuments_.end()) createdDocuments_.erase(found);
  return S_OK;
}
