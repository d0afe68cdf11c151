#include "FtIndexCatchUp.h"

#include "CContentIndexingService.h"

#include <ftindex/FtIndexIds.h>

#include <ComRuntime/Apartments.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <Sync/Sync.h>

#include <string>
#include <vector>

namespace {

// The data stores named under the sources key; none when it is missing.
std::vector<std::u16string> RegisteredStores() {
  std::vector<std::u16string> stores;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kFtIndexSourcesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return stores;
  for (DWORD index = 0;; ++index) {
    char16_t name[256] = {};
    DWORD length = 256;
    const LSTATUS status = RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // no data store has a name that long
    if (status != ERROR_SUCCESS) break;
    stores.emplace_back(name, length);
  }
  RegCloseKey(key);
  return stores;
}

bool Stopped(HANDLE stop) { return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0; }

}  // namespace

FtIndexCatchUp::FtIndexCatchUp(HANDLE stop) : thread_(&FtIndexCatchUp::RunAll, stop) {}

FtIndexCatchUp::~FtIndexCatchUp() {
  if (thread_.joinable()) thread_.join();
}

// A data store whose run fails is left for the next run (after its next notification, or the next start).
void FtIndexCatchUp::RunAll(HANDLE stop) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
  for (const std::u16string& store : RegisteredStores()) {
    if (Stopped(stop)) break;
    ComPtr<IContentIndexingService> made;
    if (FAILED(CvCreator<CContentIndexingService>::CreateInstance(nullptr, IID_IContentIndexingService,
                                                                  reinterpret_cast<void**>(&made)))) {
      break;
    }
    auto* service = static_cast<CContentIndexingService*>(made.Get());
    if (SUCCEEDED(service->SetSource(BStr(store.c_str()).Get(), BStr(u"").Get()))) service->CatchUp(stop);
  }
  CoUninitialize();
}
