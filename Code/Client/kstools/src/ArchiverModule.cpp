// The library's module entry points for its in-process classes, the archiving and template class and the
// full-text filter: their class objects, and their registration (InprocServer32 = this module's path,
// ThreadingModel "Both", as the tools library calls them from any thread).
#include "ArchiveTemplateCommandSet.h"
#include "FullTextFilter.h"

#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <ComRuntime/Registrar.h>

#include <dlfcn.h>

#include <string>

namespace {

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_ArchiveTemplateCommandSet, &CvCreator<ArchiveTemplateCommandSet>::CreateInstance},
    {&CLSID_FullTextFilter, &CvCreator<FullTextFilter>::CreateInstance},
    {nullptr, nullptr},
};

const char16_t kScript[] = uR"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'ArchiveTemplateCommandSet'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
        ForceRemove %FILTER% = s 'FullTextFilter'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
    }
}
)";

std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  return Utf8ToWide(info.dli_fname);
}

HRESULT RunScript(bool doRegister) {
  const std::u16string module = ModulePath();
  if (module.empty()) return E_UNEXPECTED;
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", module.c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"CLSID", CvGuidToString(CLSID_ArchiveTemplateCommandSet).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"FILTER", CvGuidToString(CLSID_FullTextFilter).c_str());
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
  return CvComBoundary([] { return RunScript(true); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return CvComBoundary([] { return RunScript(false); });
}
