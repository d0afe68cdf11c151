#include "KsEngineLibraryList.h"

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

std::mutex listLock;
std::vector<KsEngineLibraryEntry>& List() {
  static std::vector<KsEngineLibraryEntry> list;  // front = index 0
  return list;
}
std::atomic<LONG*> statisticsCounter{nullptr};

bool SameText(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The data store's name in "...\Installed DataStores\<name>[\...]"; empty when there is none.
std::u16string DataStoreOfKeyPath(const std::u16string& keyPath) {
  static const std::u16string marker = u"\\installed datastores\\";
  const std::u16string lower = CvToLower(keyPath);
  const size_t at = lower.find(marker);
  if (at == std::u16string::npos) return std::u16string();
  const size_t start = at + marker.size();
  const size_t end = keyPath.find(u'\\', start);
  return keyPath.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
}

LONG FreshId() {
  GUID guid{};
  CoCreateGuid(&guid);
  return static_cast<LONG>(guid.Data1);
}

using GetStatisticsFunction = uint16_t (*)(uint32_t* counters);

}  // namespace

HRESULT KsRecordEngineLibraryLoaded(const OLECHAR* keyPath, LONG engineType, const OLECHAR* libraryName) {
  if (!keyPath || !libraryName) return E_POINTER;
  if (engineType < 1 || engineType > 12 || !*keyPath || !*libraryName) return E_INVALIDARG;
  const std::u16string dataStore = DataStoreOfKeyPath(keyPath);
  if (dataStore.empty()) return E_INVALIDARG;
  const std::u16string library(libraryName);
  std::lock_guard<std::mutex> guard(listLock);
  std::vector<KsEngineLibraryEntry>& list = List();
  auto entry = list.begin();
  while (entry != list.end() && !SameText(entry->libraryName, library)) ++entry;
  if (entry == list.end()) {
    KsEngineLibraryEntry added;
    added.engineType = engineType;
    added.id = FreshId();
    added.libraryName = library;
    entry = list.insert(list.begin(), std::move(added));
  }
  for (const std::u16string& known : entry->dataStores) {
    if (SameText(known, dataStore)) return S_OK;
  }
  entry->dataStores.insert(entry->dataStores.begin(), dataStore);
  return S_OK;
}

std::vector<KsEngineLibraryEntry> KsEngineLibraryListSnapshot() {
  std::lock_guard<std::mutex> guard(listLock);
  return List();
}

void KsSetEngineStatisticsCounter(LONG* counter) { statisticsCounter.store(counter); }

LONG KsEngineStatisticsCounterValue() {
  LONG* counter = statisticsCounter.load();
  return counter ? *counter : 0;
}

HRESULT KsGetLibraryStatistics(const OLECHAR* libraryName, LONG engineType, VARIANT* statistics) {
  VariantInit(statistics);
  HMODULE module = GetModuleHandleW(libraryName);
  if (!module) {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  auto getStatistics =
      reinterpret_cast<GetStatisticsFunction>(reinterpret_cast<void*>(GetProcAddress(module, "GetStatistics")));
  if (!getStatistics) return CO_E_DLLNOTFOUND;
  uint32_t counters[56] = {};
  if (getStatistics(counters) != 0) return E_FAIL;
  const ULONG count = engineType == 1 ? 54 : engineType >= 2 ? 56 : 53;
  const ULONG copied = engineType == 1 ? 53 : count;
  SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, count);
  if (!array) return E_OUTOFMEMORY;
  LONG* cells = nullptr;
  HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&cells));
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  for (ULONG i = 0; i < copied; ++i) cells[i] = static_cast<LONG>(counters[i]);
  if (engineType == 1) cells[53] = KsEngineStatisticsCounterValue();
  SafeArrayUnaccessData(array);
  statistics->vt = VT_ARRAY | VT_I4;
  statistics->parray = array;
  return S_OK;
}
