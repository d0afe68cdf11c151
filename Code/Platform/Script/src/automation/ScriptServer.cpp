// The module's server entry points: the script control class is created through them like any in-process class.
// DllRegisterServer writes the class (InprocServer32 = this module's real path, ThreadingModel "Apartment") with
// the ProgIDs "MSScriptControl.ScriptControl.1" and "MSScriptControl.ScriptControl" (CurVer), then registers the
// type library; DllUnregisterServer removes them again.
#include "ScriptControlObject.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/Module.h>
#include <ComRuntime/Registrar.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Modules/Modules.h>

#include <string>

CV_MODULE_TYPELIB(ScriptControlLib)

namespace {

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_ScriptControl, &CvCreator<ScriptControlObject>::CreateInstance},
    {nullptr, nullptr},
};

const char16_t kScript[] = uR"(
HKCR
{
    MSScriptControl.ScriptControl.1 = s 'Script control'
    {
        CLSID = s '%CLSID%'
    }
    MSScriptControl.ScriptControl = s 'Script control'
    {
        CLSID = s '%CLSID%'
        CurVer = s 'MSScriptControl.ScriptControl.1'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'Script control'
        {
            ProgID = s 'MSScriptControl.ScriptControl.1'
            VersionIndependentProgID = s 'MSScriptControl.ScriptControl'
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            TypeLib = s '%LIBID%'
        }
    }
}
)";

std::u16string ModulePath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ModulePath), &self))
    return {};
  char16_t buffer[4096];
  DWORD n = GetModuleFileNameW(self, buffer, 4096);
  return n > 0 && n < 4096 ? std::u16string(buffer, n) : std::u16string();
}

HRESULT RunScript(const std::u16string& module, bool doRegister) {
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", module.c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"CLSID", CvGuidToString(CLSID_ScriptControl).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"LIBID", CvGuidToString(LIBID_ScriptControlLib).c_str());
  if (FAILED(hr)) return hr;
  return doRegister ? registrar.StringRegister(kScript) : registrar.StringUnregister(kScript);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                            LPVOID* ppv) {
  return CvComBoundary([&] { return CvGetClassObject(kObjectMap, rclsid, riid, ppv); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return CvDllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return CvComBoundary([] {
    const std::u16string module = ModulePath();
    if (module.empty()) return E_UNEXPECTED;
    HRESULT hr = RunScript(module, true);
    if (FAILED(hr)) return hr;
    ComPtr<ITypeLib> library;
    hr = LoadTypeLib(module.c_str(), &library);
    return SUCCEEDED(hr) ? RegisterTypeLib(library.Get(), module.c_str(), nullptr) : hr;
  });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return CvComBoundary([] {
    HRESULT hr = RunScript(ModulePath(), false);
    if (FAILED(hr)) return hr;
    hr = UnRegisterTypeLib(LIBID_ScriptControlLib, 1, 0, 0, SYS_WIN64);
    return hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
  });
}
