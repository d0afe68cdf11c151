// CoRegisterPSClsid / CoGetPSClsid: the proxy/stub class of an interface, from this process's registrations
// (made at run time, never written to the registry) or else from HKCR\Interface\{iid}\ProxyStubClsid32.
#include <ComRuntime/Activation.h>

#include "ActivationRegistry.h"
#include "Apartment.h"

#include <Com/ComBase.h>

#include <map>
#include <mutex>

namespace {

std::mutex gMutex;
std::map<IID, CLSID>& Registered() {  // gMutex
  static auto* registered = new std::map<IID, CLSID>;
  return *registered;
}

bool FindRegistered(REFIID iid, CLSID* clsid) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = Registered().find(iid);
  if (it == Registered().end()) return false;
  *clsid = it->second;
  return true;
}

bool FindInRegistry(REFIID iid, CLSID* clsid) {
  std::u16string text;
  return CvRegReadText(HKEY_CLASSES_ROOT, u"Interface\\" + CvGuidToString(iid) + u"\\ProxyStubClsid32", nullptr,
                       &text) &&
         CvGuidFromString(text, clsid);
}

}  // namespace

HRESULT CoRegisterPSClsid(REFIID riid, REFCLSID rclsid) {
  return CvComBoundary([&]() -> HRESULT {
    if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
    std::lock_guard<std::mutex> lock(gMutex);
    Registered()[riid] = rclsid;
    return S_OK;
  });
}

HRESULT CoGetPSClsid(REFIID riid, CLSID* pClsid) {
  if (!pClsid) return E_INVALIDARG;
  *pClsid = CLSID_NULL;
  return CvComBoundary([&]() -> HRESULT {
    if (!CvCurrentApartment()) return CO_E_NOTINITIALIZED;
    if (FindRegistered(riid, pClsid) || FindInRegistry(riid, pClsid)) return S_OK;
    *pClsid = CLSID_NULL;
    return REGDB_E_IIDNOTREG;
  });
}
