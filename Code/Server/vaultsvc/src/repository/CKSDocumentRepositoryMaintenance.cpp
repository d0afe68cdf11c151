// Maintenance entry points of the administration tools on the open vault: the vault's named counters, its
// database's sizes and driver, and its compression. Reading them is open to every user; setting a counter back
// and compressing the database change the vault for everyone, so they need the vault's administration right.
#include "repository/CKSDocumentRepository.h"

#include <Base/Guid.h>
#include <Com/ComPtr.h>
#include <Engine/EngineServer.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>

#include <cstring>
#include <string>
#include <vector>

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

namespace {

constexpr ULONG kStreamBatch = 42;

void FreeStreamEntries(KSSTREAMENTRY* entries, ULONG count) {
  for (ULONG i = 0; i < count; ++i) {
    CoTaskMemFree(entries[i].name);
    entries[i].name = nullptr;
    if (entries[i].stream) entries[i].stream->Release();
    entries[i].stream = nullptr;
  }
}

}  // namespace

HRESULT CKSDocumentRepository::GetStreamService(IKSStreamService** streams) {
  *streams = nullptr;
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = Error().Ask(Section(), IID_IKSExtendedSection, &extended);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(extended->get_StreamService(streams), extended.Get());
}

// Removing a stream loses a document's content for good: only the vault's administrator may.
HRESULT CKSDocumentRepository::RemoveStreamByID(BSTR reference) {
  return Error().Guard([&] {
    if (HRESULT hr = RequireAdministration(); FAILED(hr)) return hr;
    if (!reference) return Error().Raise(E_INVALIDARG);
    GUID id{};
    HRESULT hr = Section()->IdFromString(reference, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, Section());
    ComPtr<IKSStreamService> streams;
    if (FAILED(hr = GetStreamService(&streams))) return hr;
    // The streams of that ID are collected first: the listing is not changed while it is read.
    ComPtr<IKSEnumStreamEntries> entries;
    if (FAILED(hr = streams->EnumStreams(nullptr, &entries))) return Error().TakeOver(hr, streams.Get());
    std::vector<std::u16string> names;
    for (;;) {
      KSSTREAMENTRY batch[kStreamBatch] = {};
      ULONG fetched = 0;
      const HRESULT next = entries->Next(kStreamBatch, batch, &fetched);
      if (FAILED(next)) return Error().TakeOver(next, entries.Get());
      for (ULONG i = 0; i < fetched; ++i) {
        if (batch[i].name && IsEqualGUID(batch[i].contentId, id)) names.emplace_back(batch[i].name);
      }
      FreeStreamEntries(batch, fetched);
      if (next == S_FALSE || fetched == 0) break;
    }
    if (names.empty()) return Error().Raise(STG_E_PATHNOTFOUND);
    for (const std::u16string& name : names) {
      if (FAILED(hr = streams->DeleteStream(id, name.c_str()))) return Error().TakeOver(hr, streams.Get());
    }
    return S_OK;
  });
}

// ---- Diagnostics. A client names the size of a block; the server allocates it, so the size is bounded.
namespace {
constexpr LONG kMaxDataBlock = 16 * 1024 * 1024;
}  // namespace

HRESULT CKSDocumentRepository::Ping() { return S_OK; }

namespace {
constexpr OLECHAR kTestStreamName[] = u"_TestStream";
constexpr long kCreateReadWrite = 2;
}  // namespace

// The test stream's content ID: the vault's root object's.
HRESULT CKSDocumentRepository::TestStreamPlace(IKSStreamService** streams, GUID* id) {
  *streams = nullptr;
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  HRESULT hr = Section()->get_RootObject(&root);
  if (FAILED(hr)) return Error().TakeOver(hr, Section());
  if (FAILED(hr = root->GetID(id))) return Error().TakeOver(hr, root.Get());
  return GetStreamService(streams);
}

// A round trip to the vault's database that does nothing there.
HRESULT CKSDocumentRepository::DBNOP() {
  return Error().Guard([&] {
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(Section(), IID_IKSExtendedSection, &extended);
    if (FAILED(hr)) return hr;
    ComPtr<IKSCompoundItemService> items;
    if (FAILED(hr = extended->get_CompoundItemService(&items))) return Error().TakeOver(hr, extended.Get());
    return Error().TakeOverFailure(items->NoOperation(), items.Get());
  });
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

// The test stream lives under the vault's root object, beside that object's own streams, and is named so that
// its removal takes no other stream along. Its size is bounded as a data block's is.
HRESULT CKSDocumentRepository::GetTestStream(LONG size, IUnknown** stream) {
  return Error().Guard([&] {
    if (!stream) return Error().Raise(E_POINTER);
    *stream = nullptr;
    ComPtr<IKSStreamService> streams;
    GUID id{};
    HRESULT hr = TestStreamPlace(&streams, &id);
    if (FAILED(hr)) return hr;
    if (size < 0 || size > kMaxDataBlock) return Error().Raise(E_INVALIDARG);
    ComPtr<IStream> made;
    hr = streams->Open(id, kTestStreamName, kCreateReadWrite, IID_IStream, reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return Error().TakeOver(hr, streams.Get());
    ULARGE_INTEGER length{};
    length.QuadPart = static_cast<ULONGLONG>(size);
    if (FAILED(hr = made->SetSize(length))) return Error().Raise(hr);
    *stream = made.Detach();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::DestroyTestStream() {
  return Error().Guard([&] {
    ComPtr<IKSStreamService> streams;
    GUID id{};
    HRESULT hr = TestStreamPlace(&streams, &id);
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(streams->DeleteStream(id, kTestStreamName), streams.Get());
  });
}

HRESULT CKSDocumentRepository::MemSetCheckpoint(LONG, LONG* result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = 0;
  return E_NOTIMPL;
}

HRESULT CKSDocumentRepository::Reserved() { return E_NOTIMPL; }
