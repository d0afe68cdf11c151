#include "CContentIndexingService.h"

#include "FtIndexCatchUpState.h"
#include "FtIndexServer.h"

#include <ftindex/FtIndexIds.h>

#include <ComRuntime/Activation.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

namespace {

enum ObjectKind : LONG { kGone = 0, kTextDocument = 1, kOtherObject = 2 };

// The class ID of the data store's document source.
HRESULT SourceClass(const std::u16string& dataStore, CLSID* clsid) {
  char16_t text[64] = {};
  DWORD size = sizeof text;
  const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, dataStore.c_str(), RRF_RT_REG_SZ,
                                      nullptr, text, &size);
  if (status != ERROR_SUCCESS) return REGDB_E_CLASSNOTREG;
  return CLSIDFromString(text, clsid);
}

std::u16string Text(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

}  // namespace

const CvInterfaceEntry* CContentIndexingService::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CContentIndexingService, IContentIndexingService>(),
                                           CvEndEntry()};
  return table;
}

HRESULT CContentIndexingService::SetSource(BSTR dataStore, BSTR vaultComputer) {
  if (!dataStore || SysStringLen(dataStore) == 0) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  dataStore_ = Text(dataStore);
  vaultComputer_ = Text(vaultComputer);
  sourceSet_ = true;
  return S_OK;
}

HRESULT CContentIndexingService::ConnectSource(IContentIndexSource** source) {
  ComPtr<IContentIndexSource> made;
  HRESULT hr = CreateSource(&made);
  if (SUCCEEDED(hr)) hr = NameDataStore(made.Get());
  if (FAILED(hr)) return hr;
  *source = made.Detach();
  return S_OK;
}

HRESULT CContentIndexingService::CreateSource(IContentIndexSource** source) {
  *source = nullptr;
  std::u16string computer;
  CLSID clsid{};
  {
    std::lock_guard lock(mutex_);
    if (!sourceSet_) return E_UNEXPECTED;
    if (HRESULT hr = SourceClass(dataStore_, &clsid); FAILED(hr)) return hr;
    computer = vaultComputer_;
  }
  ComPtr<IContentIndexSource> made;
  if (computer.empty()) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IContentIndexSource,
                                  reinterpret_cast<void**>(&made));
    if (FAILED(hr)) return hr;
  } else {
    COSERVERINFO server{};
    server.pwszName = computer.data();
    MULTI_QI qi{&IID_IContentIndexSource, nullptr, S_OK};
    HRESULT hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER, &server, 1, &qi);
    if (FAILED(hr)) return hr;
    if (FAILED(qi.hr)) return qi.hr;
    made.Attach(static_cast<IContentIndexSource*>(qi.pItf));
  }
  *source = made.Detach();
  return S_OK;
}

// A source serving several data stores learns which one it reads for; a source of one data store needs not.
HRESULT CContentIndexingService::NameDataStore(IContentIndexSource* source) {
  ComPtr<IContentIndexSourceStore> store;
  if (FAILED(source->QueryInterface(IID_IContentIndexSourceStore, reinterpret_cast<void**>(&store)))) return S_OK;
  return store->SetDataStore(BStr(DataStore().c_str()).Get());
}

std::u16string CContentIndexingService::DataStore() {
  std::lock_guard lock(mutex_);
  return dataStore_;
}

HRESULT CContentIndexingService::IndexObject(IContentIndexSource* source, const GUID& id) {
  FtsIndexStore* index = FtIndexServer::Index();
  if (!index) return E_UNEXPECTED;
  GUID asked = id;
  LONG kind = kGone;
  BStr fileName, properties, content;
  HRESULT hr = source->ReadObject(&asked, &kind, &fileName, &properties, &content);
  if (FAILED(hr)) return hr;
  const std::u16string store = DataStore();
  if (kind == kGone) return SUCCEEDED(index->Remove(store, id)) ? S_OK : E_FAIL;
  if (kind != kTextDocument && kind != kOtherObject) return E_INVALIDARG;
  FtsDocument document{Text(fileName.Get()), Text(properties.Get()),
                       kind == kTextDocument ? Text(content.Get()) : std::u16string()};
  return index->Put(store, id, document);
}

HRESULT CContentIndexingService::NotifyObject(GUID* id, LONG, LONG) {
  if (!id) return E_POINTER;
  return NotifyObjects(1, id);
}

// Every object is tried; the first failure is the answer, and the objects before and after it are indexed. An
// object that could not be indexed leaves the index behind on the data store. A filter run follows only when the
// index is behind on it (the start's run has not caught up yet, or failed); it answers only when the objects were
// all indexed.
HRESULT CContentIndexingService::NotifyObjects(ULONG count, GUID* ids) {
  if (count > 0 && !ids) return E_POINTER;
  if (count == 0) return S_OK;
  ComPtr<IContentIndexSource> source;
  if (HRESULT hr = ConnectSource(&source); FAILED(hr)) return hr;
  HRESULT first = S_OK;
  for (ULONG i = 0; i < count; ++i) {
    const HRESULT hr = IndexObject(source.Get(), ids[i]);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  if (FAILED(first)) FtIndexCatchUpState::MarkBehind(DataStore());
  const HRESULT filtered = RunFilter(source.Get(), nullptr);
  return FAILED(first) ? first : FAILED(filtered) ? filtered : S_OK;
}

HRESULT CContentIndexingService::CatchUp(HANDLE stop) {
  ComPtr<IContentIndexSource> source;
  HRESULT hr = CreateSource(&source);
  if (FAILED(hr)) return hr;
  ComPtr<IContentIndexSourceFilter> filter;
  if (FAILED(source->QueryInterface(IID_IContentIndexSourceFilter, reinterpret_cast<void**>(&filter)))) {
    return S_FALSE;  // a source without runs is not even told the data store
  }
  if (FAILED(hr = NameDataStore(source.Get()))) return hr;
  return RunFilter(source.Get(), stop);
}

HRESULT CContentIndexingService::RunFilter(IContentIndexSource* source, HANDLE stop) {
  ComPtr<IContentIndexSourceFilter> filter;
  if (FAILED(source->QueryInterface(IID_IContentIndexSourceFilter, reinterpret_cast<void**>(&filter)))) {
    return S_FALSE;
  }
  FtsIndexStore* index = FtIndexServer::Index();
  if (!index) return E_UNEXPECTED;
  const std::u16string store = DataStore();
  std::lock_guard turn(FtIndexCatchUpState::Turn());
  if (!FtIndexCatchUpState::Behind(store)) return S_OK;
  DATE since = 0, started = 0;
  HRESULT hr = index->LastRun(store, &since);
  if (SUCCEEDED(hr)) hr = filter->BeginFilter(since, &started);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return index->RecordRun(store, 0);  // search off: read whole once it is on again
  HRESULT first = S_OK;
  GUID batch[256];
  do {
    if (stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) return S_FALSE;
    ULONG got = 0;
    hr = filter->NextChanged(256, batch, &got);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < got && i < 256; ++i) {
      const HRESULT indexed = IndexObject(source, batch[i]);
      if (FAILED(indexed) && SUCCEEDED(first)) first = indexed;
    }
  } while (hr == S_OK);
  if (FAILED(first)) return first;
  if (FAILED(hr = index->RecordRun(store, started))) return hr;
  FtIndexCatchUpState::MarkCaughtUp(store);
  return S_OK;
}
