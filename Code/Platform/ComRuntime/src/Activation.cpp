// CoGetClassObject, CoCreateInstance and CoCreateInstanceEx (see <ComRuntime/Activation.h> for the order in
// which class objects are looked for).
#include <ComRuntime/Activation.h>
#include <ComRuntime/RemoteHooks.h>

#include "FreeThreadedMarshaler.h"
#include "GitClassFactory.h"
#include "ActivationModules.h"
#include "ActivationRegistry.h"
#include "Apartment.h"
#include "ClassRegistrations.h"
#include "RemoteLayerLoader.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Security/Accounts.h>

#include <unistd.h>

#include <string>

namespace {

std::u16string Lower(std::u16string text) {
  for (auto& c : text) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return text;
}

// True for a null or empty name and the names of this computer (see COSERVERINFO).
bool NamesThisComputer(const COSERVERINFO* info) {
  if (!info || !info->pwszName || !*info->pwszName) return true;
  std::u16string name = Lower(info->pwszName);
  if (name.rfind(u"\\\\", 0) == 0) name.erase(0, 2);
  if (name.empty() || name == u"." || name == u"localhost") return true;
  char16_t buffer[256];
  DWORD size = 256;
  if (GetComputerNameW(buffer, &size) && name == Lower(std::u16string(buffer, size))) return true;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::u16string full;
  for (const char* p = host; *p; ++p) full.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  full = Lower(full);
  return name == full || name == full.substr(0, full.find(u'.'));
}

ThreadingModel ModelFromText(const std::u16string& text, bool present) {
  const std::u16string model = Lower(text);
  if (!present) return ThreadingModel::Main;
  if (model == u"apartment") return ThreadingModel::Apartment;
  if (model == u"free") return ThreadingModel::Free;
  if (model == u"both" || model == u"neutral") return ThreadingModel::Both;
  return ThreadingModel::Main;
}

// Runs DllGetClassObject in the host apartment and hands the class object to the caller's apartment.
struct RemoteGet {
  CvDllGetClassObject entry;
  const CLSID* clsid;
  const IID* iid;
  CvApartment* host;
  CvApartment* caller;
  void** ppv;
};

HRESULT GetInHost(void* context) {
  auto* c = static_cast<RemoteGet*>(context);
  ComPtr<IUnknown> object;
  HRESULT hr = c->entry(*c->clsid, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  return CvMarshalBetween(object.Get(), *c->iid, c->host, c->caller, c->ppv);
}

// Hands a registered class object from its apartment to the caller's; the object is touched on its own
// apartment's thread only.
struct Handover {
  IUnknown* object;
  const IID* iid;
  CvApartment* owner;
  CvApartment* caller;
  void** ppv;
};

HRESULT HandOverInOwner(void* context) {
  auto* c = static_cast<Handover*>(context);
  return CvMarshalBetween(c->object, *c->iid, c->owner, c->caller, c->ppv);
}

// localOnly: an object that would live in another apartment is refused with CLASS_E_NOAGGREGATION before
// anything is made (an aggregating caller needs it in its own apartment).
HRESULT FromModule(REFCLSID requested, REFIID iid, CvApartment* caller, bool localOnly, void** ppv) {
  // A class the registry does not know (asked for again and again where a part is optional) is answered by one
  // look for its key rather than a search for each of its entries.
  if (!CvRegKeyExists(HKEY_CLASSES_ROOT, u"CLSID\\" + CvGuidToString(requested))) return REGDB_E_CLASSNOTREG;
  CLSID clsid = requested;  // an emulating class (TreatAs, followed once) is the one made
  if (CoGetTreatAsClass(requested, &clsid) != S_OK) clsid = requested;
  const std::u16string key = u"CLSID\\" + CvGuidToString(clsid) + u"\\InprocServer32";
  std::u16string path, model;
  if (!CvRegReadText(HKEY_CLASSES_ROOT, key, nullptr, &path) || path.empty()) return REGDB_E_CLASSNOTREG;
  const bool hasModel = CvRegReadText(HKEY_CLASSES_ROOT, key, u"ThreadingModel", &model);
  CvApartment* host = CvHostApartmentFor(ModelFromText(model, hasModel));
  const bool sameApartment = host == nullptr || host == caller;
  if (!sameApartment && localOnly) return CLASS_E_NOAGGREGATION;
  CvDllGetClassObject entry = nullptr;
  HRESULT hr = CvInprocServerEntry(path, &entry);
  if (FAILED(hr)) return hr;
  if (sameApartment) return entry(clsid, iid, ppv);
  RemoteGet context{entry, &clsid, &iid, host, caller, ppv};
  return CvRunInApartment(host, &GetInHost, &context);
}

// Another process's class object, through the remote layer (loaded for it when the program did not link it).
// An aggregating caller cannot have it (the object would live in another process).
HRESULT FromLocalServer(REFCLSID clsid, REFIID iid, bool localOnly, void** ppv) {
  const CvRemoteHooks* hooks = CvRemoteHooksLoadingTheLayer();
  if (!hooks || !hooks->getLocalClassObject) return REGDB_E_CLASSNOTREG;
  if (localOnly) return CLASS_E_NOAGGREGATION;
  return hooks->getLocalClassObject(clsid, iid, ppv);
}

// The class object of clsid on another computer, through the remote layer (loaded as for a local server).
HRESULT FromRemoteServer(const COSERVERINFO* info, REFCLSID clsid, DWORD ctx, REFIID iid, bool localOnly,
                         void** ppv) {
  const CvRemoteHooks* hooks = (ctx & CLSCTX_REMOTE_SERVER) ? CvRemoteHooksLoadingTheLayer() : nullptr;
  if (!hooks || !hooks->getRemoteClassObject) {
    return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
  }
  if (localOnly) return CLASS_E_NOAGGREGATION;
  const COAUTHIDENTITY* identity = info->pAuthInfo ? info->pAuthInfo->pAuthIdentityData : nullptr;
  return hooks->getRemoteClassObject(info->pwszName, identity, clsid, iid, ppv);
}

// The class object of clsid, handed to the caller's apartment. localOnly: see FromModule.
HRESULT FindClassObject(REFCLSID clsid, DWORD ctx, COSERVERINFO* info, REFIID iid, bool localOnly, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (!(ctx & CLSCTX_ALL)) return E_INVALIDARG;
  CvApartment* caller = CvCurrentApartment();
  if (!caller) return CO_E_NOTINITIALIZED;
  if (!NamesThisComputer(info)) return FromRemoteServer(info, clsid, ctx, iid, localOnly, ppv);
  if (clsid == CLSID_StdGlobalInterfaceTable && (ctx & CLSCTX_INPROC_SERVER)) return CvGetGitClassObject(iid, ppv);
  if (clsid == CLSID_InProcFreeMarshaler && (ctx & CLSCTX_INPROC_SERVER)) return CvGetFreeMarshalerClassObject(iid, ppv);
  ComPtr<IUnknown> registered;
  CvApartment* owner = nullptr;
  if (CvFindRegisteredClass(clsid, ctx, caller, &registered, &owner)) {
    if (owner == caller) return registered->QueryInterface(iid, ppv);
    if (localOnly) return CLASS_E_NOAGGREGATION;
    Handover context{registered.Get(), &iid, owner, caller, ppv};
    return CvRunInApartment(owner, &HandOverInOwner, &context);
  }
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if (ctx & CLSCTX_INPROC_SERVER) hr = FromModule(clsid, iid, caller, localOnly, ppv);
  if (hr != REGDB_E_CLASSNOTREG || !(ctx & CLSCTX_LOCAL_SERVER)) return hr;
  return FromLocalServer(clsid, iid, localOnly, ppv);
}

HRESULT CreateObject(REFCLSID clsid, IUnknown* outer, DWORD ctx, COSERVERINFO* info, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  ComPtr<IClassFactory> factory;
  HRESULT hr = FindClassObject(clsid, ctx, info, IID_IClassFactory, outer != nullptr,
                               reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                         LPVOID* ppv) {
  return CvComBoundary([&] { return FindClassObject(rclsid, dwClsContext, pServerInfo, riid, false, ppv); });
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
  return CvComBoundary([&] { return CreateObject(rclsid, pUnkOuter, dwClsContext, nullptr, riid, ppv); });
}

HRESULT CoCreateInstanceEx(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                           DWORD dwCount, MULTI_QI* pResults) {
  if (!dwCount || !pResults) return E_INVALIDARG;
  for (DWORD i = 0; i < dwCount; ++i) pResults[i].pItf = nullptr;
  // The class factory is asked for the first requested interface; the others are asked of what it made.
  const IID& first = pResults[0].pIID ? *pResults[0].pIID : IID_IUnknown;
  ComPtr<IUnknown> object;
  HRESULT hr = CvComBoundary([&] {
    return CreateObject(rclsid, pUnkOuter, dwClsCtx, pServerInfo, first, reinterpret_cast<void**>(&object));
  });
  DWORD answered = 0;
  for (DWORD i = 0; i < dwCount; ++i) {
    MULTI_QI& entry = pResults[i];
    if (FAILED(hr)) {
      entry.hr = hr;
      continue;
    }
    if (i == 0) {
      entry.pItf = object.Get();
      entry.pItf->AddRef();
      entry.hr = S_OK;
    } else {
      entry.hr = entry.pIID ? object->QueryInterface(*entry.pIID, reinterpret_cast<void**>(&entry.pItf))
                            : E_INVALIDARG;
    }
    if (SUCCEEDED(entry.hr)) ++answered;
  }
  if (FAILED(hr)) return hr;
  return answered == dwCount ? S_OK : answered ? CO_S_NOTALLINTERFACES : E_NOINTERFACE;
}
