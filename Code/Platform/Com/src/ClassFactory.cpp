#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>

#include <new>

CvClassFactory::CvClassFactory(CvCreateFunction create) : CvObjectRoot(false), create_(create) {}

const CvInterfaceEntry* CvClassFactory::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CvClassFactory, IClassFactory>(), CvEndEntry()};
  return table;
}

HRESULT CvClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  return CvComBoundary([&] { return create_(pUnkOuter, riid, ppvObject); });
}

HRESULT CvClassFactory::LockServer(BOOL fLock) {
  if (fLock) {
    CvModuleLock();
  } else {
    CvModuleUnlock();
  }
  return S_OK;
}

HRESULT CvClassFactory::Make(CvCreateFunction create, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CvClassFactory* factory = new (std::nothrow) CvClassFactory(create);
  if (!factory) return E_OUTOFMEMORY;
  return CvFinishCreation(factory, iid, ppv);
}

HRESULT CvGetClassObject(const CvObjectMapEntry* map, REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const CvObjectMapEntry* e = map; e && e->clsid; ++e) {
    if (*e->clsid == rclsid) return CvClassFactory::Make(e->create, riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
