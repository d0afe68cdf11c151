#include "KsEntryPoints.h"

#include "CClassFactory.h"
#include "CLibrary.h"
#include "KsDocumentTypePrivileges.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"
#include "KsRegistration.h"
#include "KsTrace.h"

#include <Base/Export.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <atomic>
#include <new>

namespace {

std::atomic<bool> g_attached{false};
std::atomic<bool> g_detached{false};

// A REG_SZ of at most maxBytes, or "" when it cannot be read.
std::u16string ReadRootString(HKEY key, const OLECHAR* name, DWORD maxBytes) {
  std::u16string buffer(maxBytes / sizeof(OLECHAR) + 1, u'\0');
  DWORD size = maxBytes;
  DWORD type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::u16string();
  }
  return std::u16string(buffer.c_str());
}

HMODULE LoadLanguageResources() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"", &key))) return nullptr;
  std::u16string language = ReadRootString(key, u"Language", 520);
  std::u16string path = language.empty() ? std::u16string() : ReadRootString(key, u"LangResPath", 518);
  RegCloseKey(key);
  return language.empty() ? nullptr : KsLoadLanguageLibrary(language, path);
}

BOOL ProcessAttach() {
  if (g_attached.exchange(true)) return KsGetLibrary() != nullptr;
  KsReadProductRoot();
  HMODULE own = KsGetOwnModule();
  HMODULE resources = LoadLanguageResources();  // never freed: its texts serve the process
  KsInitErrorTable(KsGetModuleErrorTable(), resources ? resources : own);
  CLibrary* library = new (std::nothrow) CLibrary();
  if (!library) return FALSE;
  KsSetLibrary(library);
  KsTraceInit(nullptr);
  library->SetModuleHandle(own);
  KsSortDocumentTypePrivileges();
  return TRUE;
}

void ProcessDetach() {
  if (!g_attached.load() || g_detached.exchange(true)) return;
  if (CLibrary* library = KsGetLibrary()) {
    KsSetLibrary(nullptr);
    ComPtr<CLibrary> construction;
    construction.Attach(library);  // the module's own reference, given up here
  }
  KsFreeErrorTableTexts(KsGetModuleErrorTable());
}

// Unmapping the code is the process detach; DllMain's detach call may come while a program that linked the
// library still uses it.
__attribute__((destructor)) void UnloadLibraryDetach() { ProcessDetach(); }

}  // namespace

std::u16string KsLanguageLibraryName(const std::u16string& language) {
  if (language.empty() || language.size() > 16) return std::u16string();
  for (char16_t c : language) {
    bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    if (!plain) return std::u16string();
  }
  return language + u"KSOM.DLL";
}

HMODULE KsLoadLanguageLibrary(const std::u16string& language, const std::u16string& langResPath) {
  std::u16string name = KsLanguageLibraryName(language);
  if (name.empty()) return nullptr;
  std::u16string path = langResPath.empty() ? KsModuleFolder() + name : langResPath + u"\\" + name;
  return LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
}

extern "C" CV_EXPORT BOOL DllMain(HMODULE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      return ProcessAttach();
    case DLL_THREAD_ATTACH:
      if (CLibrary* library = KsGetLibrary()) library->ThreadAttached();
      return TRUE;
    case DLL_THREAD_DETACH:
      if (CLibrary* library = KsGetLibrary()) library->ThreadDetached();
      return TRUE;
    case DLL_PROCESS_DETACH:
      // The module object goes when the code is unmapped (the destructor call): the library may still be mapped
      // for a program that linked it.
      return TRUE;
    default:
      return FALSE;
  }
}

extern "C" CV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ProcessAttach();
  CLibrary* library = KsGetLibrary();
  if (!library) return E_OUTOFMEMORY;
  ComPtr<CClassFactory> factory;
  factory.Attach(new (std::nothrow) CClassFactory(library, rclsid));
  if (!factory) return library->Error().Raise(E_OUTOFMEMORY);
  return factory->QueryInterface(riid, ppv);
}

extern "C" CV_EXPORT HRESULT DllCanUnloadNow() {
  CLibrary* library = KsGetLibrary();
  return !library || library->CanUnload() ? S_OK : S_FALSE;
}

extern "C" CV_EXPORT HRESULT DllRegisterServer() {
  ProcessAttach();
  return CvComBoundary([] { return KsRegisterServer(); });
}

extern "C" CV_EXPORT HRESULT DllUnregisterServer() {
  ProcessAttach();
  // Removal does what it can and always reports success, even when it stopped at an exception.
  CvComBoundary([] {
    KsUnregisterServer();
    return S_OK;
  });
  return S_OK;
}
