// The repository's seams to services this server does not have yet. Each answers E_NOTIMPL with error
// information after the checks it can make now, never a success for work not done.
#include "CKSDocumentRepository.h"

namespace {

HRESULT ClearedOut(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return S_OK;
}

}  // namespace

// Seam: the objects deleted as of a moment, compared between two sections opened at the two moments.
HRESULT CKSDocumentRepository::GetDeletedObjects(DATE /*from*/, DATE /*to*/, IDispatch** objects) {
  if (FAILED(ClearedOut(objects))) return Error().Raise(E_POINTER);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::RemoveAndPurgeSelection(VARIANT selection) {
  if (selection.vt == VT_EMPTY) return Error().Raise(E_POINTER);
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}
