// The library's entry points: the class object of CINotification and the library's registration. The class is
// registered with the threading model "Both": its call objects run the notification on their own thread, so the
// object may live in its creator's apartment and no marshalling of its (local) interfaces is needed.
#include "CCINotification.h"
#include "CCINotificationFactory.h"
#include "IdxsignalModule.h"

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <ComRuntime/Registrar.h>

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

// The library's application ID.
constexpr char16_t kAppId[] = u"{3E7FAE0B-8953-4B7E-B8FB-E51ACCDDD8BD}";

std::u16string Text(REFGUID id) {
  OLECHAR text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

std::u16string ModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&ModulePath), &info) || !info.dli_fname) return {};
  return Utf8ToWide(info.dli_fname);
}

// The application ID and the link between the notification interface and its asynchronous twin. The keys
// AppID, Interface and both interface keys may hold other components' entries: unregistration leaves them.
constexpr char16_t kModuleScript[] =
    u"HKCR {"
    u" NoRemove AppID { '%APPID%' = s 'idxsignal' 'idxsignal.DLL' { val AppID = s '%APPID%' } }"
    u" NoRemove Interface {"
    u"  NoRemove '%SYNC%' { AsynchronousInterface = s '%ASYNC%' }"
    u"  NoRemove '%ASYNC%' { SynchronousInterface = s '%SYNC%' } } }";

// The class with its ProgIDs.
constexpr char16_t kClassScript[] =
    u"HKCR {"
    u" idxsignal.CINotification.1 = s 'CINotification Class' { CLSID = s '%CLSID%' }"
    u" idxsignal.CINotification = s 'CINotification Class' { CLSID = s '%CLSID%'"
    u"  CurVer = s 'idxsignal.CINotification.1' }"
    u" NoRemove CLSID { ForceRemove '%CLSID%' = s 'CINotification Class' {"
    u"  ProgID = s 'idxsignal.CINotification.1'"
    u"  VersionIndependentProgID = s 'idxsignal.CINotification'"
    u"  InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Both' }"
    u"  val AppID = s '%APPID%' } } }";

HRESULT RunScripts(bool doRegister) {
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", ModulePath().c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"APPID", kAppId);
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"CLSID", Text(CLSID_CINotification).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"SYNC", Text(IID_ICINotification).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"ASYNC", Text(IID_AsyncICINotification).c_str());
  for (const char16_t* script : {kModuleScript, kClassScript}) {
    if (FAILED(hr)) break;
    hr = doRegister ? registrar.StringRegister(script) : registrar.StringUnregister(script);
  }
  return hr;
}

std::mutex g_factoryMutex;
IUnknown* g_factory = nullptr;  // made on first use, kept for the module's life

}  // namespace

extern "C" CV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (rclsid != CLSID_CINotification) return CLASS_E_CLASSNOTAVAILABLE;
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  if (!g_factory) {
    HRESULT hr = CCINotificationFactory::Make(IID_IUnknown, reinterpret_cast<void**>(&g_factory));
    if (FAILED(hr)) return hr;
  }
  return g_factory->QueryInterface(riid, ppv);
}

extern "C" CV_EXPORT HRESULT DllCanUnloadNow() { return idxsignal::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

extern "C" CV_EXPORT HRESULT DllRegisterServer() { return RunScripts(true); }

extern "C" CV_EXPORT HRESULT DllUnregisterServer() { return RunScripts(false); }
