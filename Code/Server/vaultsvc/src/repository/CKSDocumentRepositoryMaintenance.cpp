// Maintenance entry points of the administration tools on the open vault: the vault's named counters, its
// database's sizes and driver, and its compression. Reading them is open to every user; setting a counter back
// and compressing the database change the vault for everyone, so they need the vault's administration right.
#include "CKSDocumentRepository.h"

#include <Base/Guid.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>

#include <cstring>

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

// ---- Diagnostics. A client names the size of a block; the server allocates it, so the size is bounded.
namespace {
constexpr LONG kMaxDataBlock = 16 * 1024 * 1024;
}  // namespace

HRESULT CKSDocumentRepository::Ping() { return S_OK; }

HRESULT CKSDocumentRepository::DBNOP() {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::DataBlock(LONG size, VARIANT* block) {
  return Error().Guard([&] {
    if (!block) return Error().Raise(E_POINTER);
    VariantInit(block);
    if (size < 0 || size > kMaxDataBlock) return Error().Raise(E_INVALIDARG);
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(size));
    if (!bytes) return Error().Raise(E_OUTOFMEMORY);
    void* data = nullptr;
    if (size > 0 && SUCCEEDED(SafeArrayAccessData(bytes, &data))) {
      std::memset(data, 0, static_cast<size_t>(size));
      SafeArrayUnaccessData(bytes);
    }
    block->vt = VT_ARRAY | VT_UI1;
    block->parray = bytes;
    return S_OK;
  });
}

// The test stream lives under the vault's root object, beside that object's own streams; its removal must name
// the test stream alone, which the stream storage of this server does not offer yet.
HRESULT CKSDocumentRepository::GetTestStream(LONG, IUnknown** stream) {
  if (!stream) return Error().Raise(E_POINTER);
  *stream = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::DestroyTestStream() {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentRepository::MemSetCheckpoint(LONG, LONG* result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = 0;
  return E_NOTIMPL;
}

HRESULT CKSDocumentRepository::Reserved() { return E_NOTIMPL; }
