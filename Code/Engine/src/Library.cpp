#include "Library.h"

#include "DataServer.h"
#include "DataServerConfig.h"

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <Engine/EngineServer.h>
#include <Registry/Registry.h>

#include <dlfcn.h>

#include <atomic>
#include <iterator>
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

// The interfaces of this library that a caller implements and hands to the vault server across processes: the
// progress sinks of long operations. Their wire proxies and stubs are compiled into this library, so a process that
// is to serve or call them (the console program whose progress object the server calls back) finds this library
// through HKCR\Interface\{iid}\ProxyStubClsid32, as the platform finds a proxy/stub module. The proxy/stub class
// takes the first interface's ID, as the interface compiler's proxy modules do.
const IID* const kCalledBackInterfaces[] = {&IID_IKSProgress};
const char16_t* const kCalledBackNames[] = {u"IKSProgress"};
const CLSID& ProxyStubClass() { return IID_IKSProgress; }

bool RegisterProxyStubs(const std::u16string& module) {
  const std::u16string psClass = CvGuidToString(ProxyStubClass());
  bool ok = SetClassText(u"CLSID\\" + psClass, u"", u"Engine interface proxies") &&
            SetClassText(u"CLSID\\" + psClass + u"\\InprocServer32", u"", module) &&
            SetClassText(u"CLSID\\" + psClass + u"\\InprocServer32", u"ThreadingModel", u"Both");
  for (size_t i = 0; ok && i < std::size(kCalledBackInterfaces); ++i) {
    const std::u16string key = u"Interface\\" + CvGuidToString(*kCalledBackInterfaces[i]);
    ok = SetClassText(key, u"", kCalledBackNames[i]) && SetClassText(key + u"\\ProxyStubClsid32", u"", psClass);
  }
  return ok;
}

bool Deleted(const std::u16string& key) {
  const LSTATUS st = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND;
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
// model "Both" (the data server and its transactions guard their own state); and this library as the proxy/stub
// module of the interfaces that callers implement (see kCalledBackInterfaces).
extern "C" CV_EXPORT HRESULT DllRegisterServer() {
  return CvComBoundary([] {
    const std::u16string module = ModulePath();
    if (module.empty()) return E_UNEXPECTED;
    const std::u16string key = u"CLSID\\" + CvGuidToString(CLSID_KSDataServer);
    // The default value is named by the empty text (the registry refuses a null name on writes).
    bool ok = SetClassText(key, u"", u"Engine data server") && SetClassText(key + u"\\InprocServer32", u"", module) &&
              SetClassText(key + u"\\InprocServer32", u"ThreadingModel", u"Both") && RegisterProxyStubs(module);
    return ok ? S_OK : SELFREG_E_CLASS;
  });
}

extern "C" CV_EXPORT HRESULT DllUnregisterServer() {
  return CvComBoundary([] {
    bool ok = Deleted(u"CLSID\\" + CvGuidToString(CLSID_KSDataServer)) &&
              Deleted(u"CLSID\\" + CvGuidToString(ProxyStubClass()));
    for (const IID* iid : kCalledBackInterfaces) ok = Deleted(u"Interface\\" + CvGuidToString(*iid)) && ok;
    return ok ? S_OK : SELFREG_E_CLASS;
  });
}
