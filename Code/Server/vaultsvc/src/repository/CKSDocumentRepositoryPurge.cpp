// Removing for good: a purge takes a document past every version and every undo, so it needs the vault's
// administration right besides what the object layer itself asks of whoever destroys data. Only documents are
// purged here; their history stays listable.
#include "repository/CKSDocumentRepository.h"
#include "KsModelIds.h"

#include "edm/KsEdmCodes.h"

namespace {
}  // namespace

HRESULT CKSDocumentRepository::PurgeDocumentWithID(BSTR idText) {
  return Error().Guard([&] {
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    if (!idText) return Error().Raise(E_INVALIDARG);
    GUID id{};
    HRESULT hr = Section()->IdFromString(idText, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    ComPtr<IKSObject> object;
    if (FAILED(hr = Section()->OpenObject(id, &object))) return Error().TakeOver(hr, Section());
    LONG folders = 0;
    if (FAILED(hr = object->GetParentCount(kKsDocumentContainmentLink, &folders))) return Error().TakeOver(hr, object.Get());
    if (folders == 0) return Error().Raise(KSEDM_E_NOTADOCUMENTID);
    object.Reset();
    if (FAILED(hr = RequireAdministration())) return hr;
    return Error().TakeOverFailure(GetSection()->PurgeObject(id), Section());
  });
}

HRESULT CKSDocumentRepository::GetHistoryObjects(DATE before, IDispatch** objects) {
  if (!objects) return Error().Raise(E_POINTER);
  *objects = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IUnknown> collection;
  HRESULT hr = Section()->GetHistoryObjects(before, &collection);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  return Error().Ask(collection.Get(), IID_IDispatch, objects);
}
