// CKSServer: the documents left as members of large static collections that were deleted. Removing such a
// collection only marks it from its context (its memberships would take too long to end then); this clean-up ends
// them later, in batches the administrator chooses.
#include "CKSServer.h"

#include "KsModelIds.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>

namespace {

// From the context object: its marked (deleted) collections, then their members.
constexpr OLECHAR kDocumentsOfDeletedCollections[] =
    u"%X69B378A392E44DC7AC7575D7062E309C*.%XC480099F716F11D1B47B000000000000*";
// From documents: the collections they are members of that their context marked.
constexpr OLECHAR kDeletedCollectionsOfDocuments[] =
    u"*XC480099F716F11D1B47B000000000000%.?*X69B378A392E44DC7AC7575D7062E309C%";
constexpr LONG kFirstLevel = 1;
constexpr LONG kLinkKind = 2;
constexpr ULONG kNoLimit = 2147483647;

// The object the section's current context stands for; a user's context stands for the context above it.
HRESULT ContextObjectId(CKSError& error, IKSSection* section, GUID* id) {
  ComPtr<IKSContext> context;
  HRESULT hr = error.TakeOverFailure(section->get_Context(&context), section);
  VARIANT_BOOL user = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(context->get_IsUserMode(&user), context.Get());
  if (SUCCEEDED(hr) && user) {
    ComPtr<IKSContext> parent;
    hr = error.TakeOverFailure(context->get_ParentContext(&parent), context.Get());
    if (SUCCEEDED(hr)) context = parent;
  }
  BStr text;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(context->get_ID(&text), context.Get());
  if (SUCCEEDED(hr) && FAILED(CLSIDFromString(text.Get(), id))) hr = error.Raise(E_UNEXPECTED);
  return hr;
}

HRESULT FindDocuments(CKSError& error, IKSSection* section, ComPtr<IKSEngineQuery>& documents) {
  GUID contextId{};
  HRESULT hr = ContextObjectId(error, section, &contextId);
  ComPtr<IKSExtendedSection> extended;
  if (SUCCEEDED(hr)) hr = error.Ask(section, IID_IKSExtendedSection, &extended);
  ComPtr<IKSCompoundItemService> service;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(extended->get_CompoundItemService(&service), section);
  ComPtr<IKSItem> context;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(service->OpenItem(contextId, &context), service.Get());
  ComPtr<IUnknown> made;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(context->GetQuery(&made), context.Get());
  ComPtr<IKSEngineQuery> start;
  if (SUCCEEDED(hr)) hr = error.Ask(made.Get(), IID_IKSEngineQuery, &start);
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(start->ApplyPath(BStr(kDocumentsOfDeletedCollections).Get(), &documents), start.Get());
  }
  return hr;
}

// The first maximum members of documents (all of them for 0 or less).
HRESULT TakeFirst(CKSError& error, IKSEngineQuery* documents, LONG maximum, ComPtr<IKSEngineQuery>& batch) {
  ULONG count = 0;
  HRESULT hr = error.TakeOverFailure(documents->Count(&count), documents);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(documents->CreateEmpty(&batch), documents);
  const ULONG limit = maximum <= 0 ? kNoLimit : static_cast<ULONG>(maximum);
  for (ULONG i = 0; SUCCEEDED(hr) && i < count && i < limit; ++i) {
    GUID id{};
    hr = error.TakeOverFailure(documents->GetAt(i, &id), documents);
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(batch->Add(&id), batch.Get());
  }
  return hr;
}

// Ends the memberships of the batch's documents in the marked collections, at the level of the section's read
// context where the collections' links live.
HRESULT EndMemberships(CKSError& error, IKSSection* section, IKSEngineQuery* batch) {
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = error.Ask(section, IID_IKSExtendedSection, &extended);
  LONG levels = 0;
  GUID* levelIds = nullptr;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(extended->GetContextIds(&levels, &levelIds), section);
  ComPtr<IKSEngineQuery> collections;
  if (SUCCEEDED(hr)) {
    hr = error.TakeOverFailure(batch->ApplyPath(BStr(kDeletedCollectionsOfDocuments).Get(), &collections), batch);
  }
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(collections->Count(&count), collections.Get());
  GUID member = kKsSelectionMemberLink;
  for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
    GUID collection{};
    hr = error.TakeOverFailure(collections->GetAt(i, &collection), collections.Get());
    if (SUCCEEDED(hr)) {
      hr = error.TakeOverFailure(
          batch->UnlinkAllFrom(&collection, &member, kFirstLevel, kFirstLevel, levels, levelIds, kLinkKind), batch);
    }
  }
  CoTaskMemFree(levelIds);
  return hr;
}

}  // namespace

HRESULT CKSServer::OpenDataStoreSection(BSTR name, BSTR section, ComPtr<IKSSection>& opened) {
  ComPtr<IKSDataStore> store;
  HRESULT hr = GetDataStore(name, &store);
  if (FAILED(hr)) return hr;
  hr = store->OpenSection(section && *section ? section : nullptr, nullptr, 0, nullptr, 2, nullptr,
                          opened.ReleaseAndGetAddressOf());
  return FAILED(hr) ? Error().TakeOver(hr, store.Get()) : S_OK;
}

HRESULT CKSServer::CountDocumentsToCleanup(BSTR name, LONG* count) {
  if (count) *count = 0;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name || !count) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSSection> section;
    HRESULT hr = OpenDataStoreSection(name, nullptr, section);
    if (FAILED(hr)) return hr;
    ComPtr<IKSEngineQuery> documents;
    hr = FindDocuments(Error(), section.Get(), documents);
    ULONG found = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(documents->Count(&found), documents.Get());
    section->Abort();  // it only read
    if (SUCCEEDED(hr)) *count = static_cast<LONG>(found);
    return hr;
  });
}

HRESULT CKSServer::CleanupDocuments(BSTR name, LONG maximum, LONG* count) {
  if (count) *count = 0;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name || !count) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSSection> section;
    HRESULT hr = OpenDataStoreSection(name, nullptr, section);
    if (FAILED(hr)) return hr;
    ComPtr<IKSEngineQuery> documents, batch;
    hr = FindDocuments(Error(), section.Get(), documents);
    if (SUCCEEDED(hr)) hr = TakeFirst(Error(), documents.Get(), maximum, batch);
    ULONG taken = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(batch->Count(&taken), batch.Get());
    if (SUCCEEDED(hr) && taken > 0) hr = EndMemberships(Error(), section.Get(), batch.Get());
    if (SUCCEEDED(hr) && taken > 0) hr = section->Commit();
    if (FAILED(hr) || taken == 0) section->Abort();
    section.Reset();  // the transaction ends, committed or not, when the section closes
    if (SUCCEEDED(hr)) *count = static_cast<LONG>(taken);
    return hr;
  });
}
