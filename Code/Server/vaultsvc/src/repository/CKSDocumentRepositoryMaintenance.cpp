// Maintenance entry points of the administration tools on the open vault: the vault's named counters, its
// database's sizes and driver, and its compression. Reading them is open to every user; setting a counter back
// and compressing the database change the vault for everyone, so they need the vault's administration right.
#include "CKSDocumentRepository.h"

#include <Base/Guid.h>
#include <objsrv/KsomSection.h>

HRESULT CKSDocumentRepository::get_SequenceNumber(BSTR name, LONG* value) {
  return Error().Guard([&] {
    if (!value) return Error().Raise(E_POINTER);
    *value = 0;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ULONG current = 0;
    // The counters of the vault as a whole sit under the null scope.
    const HRESULT hr = Section()->get_SequenceNumber(GUID_NULL, name, &current);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    *value = static_cast<LONG>(current);
    return hr;
  });
}

HRESULT CKSDocumentRepository::get_NextSequenceNumber(BSTR name, LONG* value) {
  return Error().Guard([&] {
    if (!value) return Error().Raise(E_POINTER);
    *value = 0;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ULONG next = 0;
    const HRESULT hr = Section()->get_NextSequenceNumber(GUID_NULL, name, &next);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    *value = static_cast<LONG>(next);
    return hr;
  });
}

// A counter set back hands out numbers again that documents already bear.
HRESULT CKSDocumentRepository::ResetSequence(BSTR name, LONG value) {
  return Error().Guard([&] {
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    return Error().TakeOverFailure(Section()->ResetSequence(GUID_NULL, name, static_cast<ULONG>(value)),
                                   Section());
  });
}

HRESULT CKSDocumentRepository::GetDiskSizes(ULONG* dataTotal, ULONG* dataFree, ULONG* streamTotal,
                                            ULONG* streamFree) {
  return Error().Guard([&] {
    for (ULONG* out : {dataTotal, dataFree, streamTotal, streamFree}) {
      if (out) *out = 0;
    }
    if (!dataTotal || !dataFree || !streamTotal || !streamFree) return Error().Raise(E_POINTER);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    return Error().TakeOverFailure(Section()->GetDiskSizes(dataTotal, dataFree, streamTotal, streamFree),
                                   Section());
  });
}

HRESULT CKSDocumentRepository::GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) {
  return Error().Guard([&] {
    for (BSTR* out : {engine, version, driver}) {
      if (out) *out = nullptr;
    }
    if (!engine || !version || !driver) return Error().Raise(E_POINTER);
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    return Error().TakeOverFailure(Section()->GetDBDriverVersionInfo(engine, version, driver), Section());
  });
}

// Compression rewrites the whole database under every user's feet.
HRESULT CKSDocumentRepository::CompressDatabase(IUnknown* progress, LONG* result) {
  return Error().Guard([&] {
    if (!result) return Error().Raise(E_POINTER);
    *result = 0;
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    ComPtr<IKSSection2> section;
    if (HRESULT hr = Error().Ask(Section(), IID_IKSSection2, &section); FAILED(hr)) return hr;
    return Error().TakeOverFailure(section->CompressDatabase(progress, result), section.Get());
  });
}

HRESULT CKSDocumentRepository::Reserved(IUnknown*) { return Error().Raise(E_NOTIMPL); }
