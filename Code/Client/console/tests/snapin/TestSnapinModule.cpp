// The test snap-in module's entry points: its class object, its registration (an in-process class of this
// module's path) and the probe the tests read.
#include "TestComponentData.h"
#include "TestSnapinAbout.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <ComRuntime/Registrar.h>

#include <dlfcn.h>

#include <string>

namespace {

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_TestSnapin, &CvCreator<TestComponentData>::CreateInstance},
    {&CLSID_TestSnapinAbout, &CvCreator<TestSnapinAbout>::CreateInstance},
    {nullptr, nullptr},
};

const char16_t kScript[] =
    uR"(
HKLM
{
    NoRemove Software
    {
        NoRemove Microsoft
        {
            NoRemove MMC
            {
                NoRemove Snapins
                {
                    ForceRemove %CLSID% = s ''
                    {
                        val NameString = s 'Test Snap-in'
                        val About = s '%ABOUT%'
                        Standalone
                    }
                }
            }
        }
    }
}
HKCR
{
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'Test snap-in'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
        ForceRemove %ABOUT% = s 'Test snap-in about'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  const std::string path = info.dli_fname;
  return std::u16string(path.begin(), path.end());
}

HRESULT RunScript(bool doRegister) {
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", ModulePath().c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"CLSID", CvGuidToString(CLSID_TestSnapin).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"ABOUT", CvGuidToString(CLSID_TestSnapinAbout).c_str());
  if (FAILED(hr)) return hr;
  return doRegister ? registrar.StringRegister(kScript) : registrar.StringUnregister(kScript);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return CvComBoundary([&] { return CvGetClassObject(kObjectMap, rclsid, riid, ppv); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return S_FALSE; }
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return RunScript(true); }
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return RunScript(false); }

extern "C" __attribute__((visibility("default"))) TestSnapinProbe* TestSnapinGetProbe() {
  static TestSnapinProbe probe;
  return &probe;
}
