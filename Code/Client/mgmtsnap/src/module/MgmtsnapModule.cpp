// The snap-in module's entry points: the class objects of the component data and the about object, the unload
// test and the registration.
#include "CKSTools.h"
#include "CKSToolsAbout.h"
#include "SnapinRegistration.h"
#include "SnapinStrings.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>

namespace {

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_KSTools, &CvCreator<CKSTools>::CreateInstance},
    {&CLSID_KSToolsAbout, &CvCreator<CKSToolsAbout>::CreateInstance},
    {nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return CvComBoundary([&] { return CvGetClassObject(kObjectMap, rclsid, riid, ppv); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return CvDllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return CvComBoundary([] { return SnapinRegistration::Register(SnapinModulePath().GetString()); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return CvComBoundary([] { return SnapinRegistration::Unregister(); });
}
