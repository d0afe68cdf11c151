// The module's entry points: class objects of the user-database host, the direct provider and its configuration
// class, and their registration (in-process servers of this module). The registration also names this module as
// the home of the user database's interface proxies, so that a process the vault server hands the user database to
// (the console) finds their wire proxies. The module is never unloaded while the process runs: it holds the
// process's caches and the provider's configuration.
#include "CICUserDBConfig.h"
#include "CICUserDBHost.h"
#include "CICUserDatabase.h"

#include <userdb/UserDatabaseConfig.h>
#include <userdb/UserDatabaseProvider.h>

#include <objsrv/KsomSection.h>

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Registrar.h>

#include <dlfcn.h>

#include <string>
#include <vector>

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

struct InterfaceEntry {
  const IID* iid;
  const char16_t* name;
};

// The interfaces that cross processes; their proxy/stub class takes the first one's ID.
const InterfaceEntry kRemoteInterfaces[] = {
    {&IID_IICUserDB, u"IICUserDB"},     {&IID_IICUserDB2, u"IICUserDB2"},   {&IID_IICUserDB3, u"IICUserDB3"},
    {&IID_IICUserDB4, u"IICUserDB4"},   {&IID_IICUserDB5, u"IICUserDB5"},   {&IID_IICUserDB6, u"IICUserDB6"},
    {&IID_IICUserDB7, u"IICUserDB7"},   {&IID_IICUser, u"IICUser"},         {&IID_IICUser2, u"IICUser2"},
    {&IID_IICUser3, u"IICUser3"},       {&IID_IICUser4, u"IICUser4"},       {&IID_IICUser5, u"IICUser5"},
    {&IID_IICGroup, u"IICGroup"},       {&IID_IICGroup2, u"IICGroup2"},     {&IID_IICGroup3, u"IICGroup3"},
    {&IID_IICCollection, u"IICCollection"}, {&IID_IICUsers, u"IICUsers"}, {&IID_IICGroups, u"IICGroups"},
};

std::u16string GuidText(const GUID& guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  return Utf8ToWide(info.dli_fname);
}

std::u16string ClassScript(const GUID& clsid, const char16_t* name) {
  return u"HKCR { NoRemove CLSID { ForceRemove " + GuidText(clsid) + u" = s '" + name +
         u"' { InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' } } } }";
}

std::u16string InterfaceScript(const InterfaceEntry& entry) {
  return u"HKCR { NoRemove Interface { ForceRemove " + GuidText(*entry.iid) + u" = s '" + entry.name +
         u"' { ProxyStubClsid32 = s '" + GuidText(*kRemoteInterfaces[0].iid) + u"' } } }";
}

std::vector<std::u16string> Scripts() {
  std::vector<std::u16string> scripts;
  for (const ClassEntry& entry : kClasses) scripts.push_back(ClassScript(*entry.clsid, entry.name));
  scripts.push_back(ClassScript(*kRemoteInterfaces[0].iid, u"User database interface proxies"));
  for (const InterfaceEntry& entry : kRemoteInterfaces) scripts.push_back(InterfaceScript(entry));
  return scripts;
}

HRESULT RunScripts(bool doRegister) {
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", ModulePath().c_str());
  for (const std::u16string& script : Scripts()) {
    if (FAILED(hr)) break;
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
