// The module's entry points: class objects of the user-database host, the direct provider and its configuration
// class, and their registration (in-process servers of this module). The module is never unloaded while the
// process runs: it holds the process's caches and the provider's configuration.
#include "CICUserDBConfig.h"
#include "CICUserDBHost.h"
#include "CICUserDatabase.h"

#include <userdb/UserDatabaseConfig.h>

#include <objsrv/KsomSection.h>

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Registrar.h>

#include <dlfcn.h>

#include <string>

namespace {

struct ClassEntry {
  const CLSID* clsid;
  CvCreateFunction create;
  const char16_t* name;
};

const ClassEntry kClasses[] = {
    {&CLSID_ICUserDB, &CICUserDBHost::Create, u"User database host"},
    {&CLSID_ICUserDBDirect, &CICUserDatabase::Create, u"User database (direct provider)"},
    {&CLSID_ICUserDBDirectConfig, &CICUserDBConfig::Create, u"User database configuration (direct provider)"},
};

std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  return Utf8ToWide(info.dli_fname);
}

std::u16string ClassScript(const ClassEntry& entry) {
  OLECHAR text[40] = {};
  StringFromGUID2(*entry.clsid, text, 40);
  return u"HKCR { NoRemove CLSID { ForceRemove " + std::u16string(text) + u" = s '" + entry.name +
         u"' { InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' } } } }";
}

HRESULT RunScripts(bool doRegister) {
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", ModulePath().c_str());
  for (const ClassEntry& entry : kClasses) {
    if (FAILED(hr)) break;
    const std::u16string script = ClassScript(entry);
    hr = doRegister ? registrar.StringRegister(script.c_str()) : registrar.StringUnregister(script.c_str());
  }
  return hr;
}

}  // namespace

extern "C" CV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& entry : kClasses)
    if (rclsid == *entry.clsid) return CvClassFactory::Make(entry.create, riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" CV_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

extern "C" CV_EXPORT HRESULT DllRegisterServer() { return RunScripts(true); }

extern "C" CV_EXPORT HRESULT DllUnregisterServer() {
  RunScripts(false);
  return S_OK;
}
