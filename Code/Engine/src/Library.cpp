#include "Library.h"

#include "DataServer.h"
#include "DataServerConfig.h"

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <Registry/Registry.h>

#include <dlfcn.h>

#include <atomic>
#include <string>

namespace {

std::atomic<uint32_t> g_counters[static_cast<int>(LibraryCounter::Count)];

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_KSDataServer, &DataServerCreate},
    {nullptr, nullptr},
};

// The file this library was loaded from (the name it was loaded under: Quorvel.so, qs3.so or qs5.so).
std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname) return {};
  return Utf8ToWide(info.dli_fname);
}

bool SetClassText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

}  // namespace

void LibraryCount(LibraryCounter counter, uint32_t amount) {
  g_counters[static_cast<int>(counter)].fetch_add(amount, std::memory_order_relaxed);
}

void LibraryUncount(LibraryCounter counter, uint32_t amount) {
  g_counters[static_cast<int>(counter)].fetch_sub(amount, std::memory_order_relaxed);
}

uint32_t LibraryCounterValue(LibraryCounter counter) {
  return g_counters[static_cast<int>(counter)].load(std::memory_order_relaxed);
}

extern "C" CV_EXPORT const char16_t OriginalFileName[] = u"qs5.dll";

extern "C" CV_EXPORT uint16_t GetStatistics(uint32_t* counters) {
  if (!counters) return 1;
  for (int i = 0; i < static_cast<int>(LibraryCounter::Count); ++i)
    counters[i] = g_counters[i].load(std::memory_order_relaxed);
  return 0;
}

extern "C" CV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return CvComBoundary([&] { return CvGetClassObject(kObjectMap, rclsid, riid, ppv); });
}

extern "C" CV_EXPORT HRESULT DllCanUnloadNow() { return CvDllCanUnloadNow(); }

// Registers the data server class: HKCR\CLSID\{B34AA9A8-...}\InprocServer32 = this library's path, threading
// model "Both" (the data server and its transactions guard their own state).
extern "C" CV_EXPORT HRESULT DllRegisterServer() {
  return CvComBoundary([] {
    const std::u16string module = ModulePath();
    if (module.empty()) return E_UNEXPECTED;
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_KSDataServer);
    // The default value is named by the empty text (the registry refuses a null name on writes).
    bool ok = SetClassText(key, u"", u"Engine data server") && SetClassText(key + u"\\InprocServer32", u"", module) &&
              SetClassText(key + u"\\InprocServer32", u"ThreadingModel", u"Both");
    return ok ? S_OK : SELFREG_E_CLASS;
  });
}

extern "C" CV_EXPORT HRESULT DllUnregisterServer() {
  return CvComBoundary([] {
    LSTATUS st = RegDeleteTreeW(HKEY_CLASSES_ROOT, (u"CLSID\\" + CvGuidToString(CLSID_KSDataServer)).c_str());
    return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
  });
}
