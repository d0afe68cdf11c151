// Documents still listed by deleted large selections. A large selection removed from its holder (the section's
// work area) keeps its member links and is marked under its former holder instead, so that its removal stays
// quick; the administration tools take its documents out of it afterwards, a batch at a time.
#include "repository/CKSDocumentRepository.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <climits>

namespace {

// The children's IDs of object under link, in the order the object layer gives them.
HRESULT ChildIds(IKSObject* object, const GUID& link, std::vector<GUID>* ids) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = object->EnumChildren(link, &links);
  if (FAILED(hr)) return hr;
  for (; links;) {
    KSLINK batch[64];
    ULONG fetched = 0;
    if (FAILED(hr = links->Next(64, batch, &fetched))) return hr;
    for (ULONG i = 0; i < fetched; ++i) ids->push_back(batch[i].childId);
    if (hr != S_OK || fetched < 64) break;
  }
  return S_OK;
}

}  // namespace

HRESULT CKSDocumentRepository::DocumentsOfDeletedSelections(std::vector<GUID>* documents,
                                                            std::vector<DeletedSelection>* selections) {
  ComPtr<IKSContext> context;
  HRESULT hr = GetEffectiveContext(&context);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  ComPtr<IKSObject> holder;
  if (FAILED(hr = edm::KsGetPersistentObjectInterface(this, context.Get(), &holder))) return hr;
  std::vector<GUID> marked;
  if (FAILED(hr = ChildIds(holder.Get(), kKsDeletedSelectionLink, &marked))) return Error().TakeOver(hr, holder.Get());
  for (const GUID& id : marked) {
    DeletedSelection selection;
    if (FAILED(hr = Section()->OpenObject(id, &selection.object))) return Error().TakeOver(hr, Section());
    if (FAILED(hr = ChildIds(selection.object.Get(), kKsSelectionMemberLink, &selection.members))) {
      return Error().TakeOver(hr, selection.object.Get());
    }
    for (const GUID& member : selection.members) {
      if (std::find(documents->begin(), documents->end(), member) == documents->end()) documents->push_back(member);
    }
    selections->push_back(std::move(selection));
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::CountDocumentsToCleanup(LONG* count) {
  return Error().Guard([&] {
    if (!count) return Error().Raise(E_POINTER);
    *count = 0;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    std::vector<GUID> documents;
    std::vector<DeletedSelection> selections;
    if (HRESULT hr = DocumentsOfDeletedSelections(&documents, &selections); FAILED(hr)) return hr;
    *count = static_cast<LONG>(std::min<size_t>(documents.size(), LONG_MAX));
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::CleanupDocuments(LONG maximum, LONG* count) {
  return Error().Guard([&] {
    if (!count) return Error().Raise(E_POINTER);
    *count = 0;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    std::vector<GUID> documents;
    std::vector<DeletedSelection> selections;
    if (HRESULT hr = DocumentsOfDeletedSelections(&documents, &selections); FAILED(hr)) return hr;
    if (maximum > 0 && documents.size() > static_cast<size_t>(maximum)) documents.resize(maximum);
    for (const DeletedSelection& selection : selections) {
      for (const GUID& member : selection.members) {
        if (std::find(documents.begin(), documents.end(), member) == documents.end()) continue;
        const HRESULT hr = selection.object->RemoveChildByID(member, kKsSelectionMemberLink);
        if (FAILED(hr)) {
          // Links already taken out of other selections are not kept on their own: the whole batch goes back.
          Section()->Abort();
          return Error().TakeOver(hr, selection.object.Get());
        }
      }
    }
    *count = static_cast<LONG>(documents.size());
    return S_OK;
  });
}
