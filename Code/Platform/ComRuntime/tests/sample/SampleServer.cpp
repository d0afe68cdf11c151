// The sample server's module entry points. DllRegisterServer writes the class (InprocServer32 = this module's
// real path, ThreadingModel "Apartment") and the ProgIDs "Corvana.Sample.1" and "Corvana.Sample" (CurVer)
// through the registrar, then registers the type library; DllUnregisterServer removes them again.
#include "SampleObject.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/Module.h>
#include <ComRuntime/Registrar.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <Modules/Modules.h>

#include <string>

CV_MODULE_TYPELIB(SampleServerLib)

namespace {

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_Sample, &CvCreator<SampleObject>::CreateInstance},
    {nullptr, nullptr},
};

// The class and its ProgIDs, in the registrar's script format.
const char16_t kScript[] = uR"(
HKCR
{
    Corvana.Sample.1 = s 'Sample class'
    {
        CLSID = s '%CLSID%'
    }
    Corvana.Sample = s 'Sample class'
    {
        CLSID = s '%CLSID%'
        CurVer = s 'Corvana.Sample.1'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'Sample class'
        {
            ProgID = s 'Corvana.Sample.1'
            VersionIndependentProgID = s 'Corvana.Sample'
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
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"CLSID", CvGuidToString(CLSID_Sample).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"LIBID", CvGuidToString(LIBID_SampleServerLib).c_str());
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
    hr = UnRegisterTypeLib(LIBID_SampleServerLib, 1, 0, 0, SYS_WIN64);
    return hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
  });
}
