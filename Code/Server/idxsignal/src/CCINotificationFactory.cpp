#include "CCINotificationFactory.h"

#include "CCINotification.h"
#include "IdxsignalModule.h"

#include <new>

CCINotificationFactory::CCINotificationFactory() : CvClassFactory(&CCINotification::Create) {}

HRESULT CCINotificationFactory::LockServer(BOOL fLock) {
  if (fLock) {
    idxsignal::ModuleLock();
  } else {
    idxsignal::ModuleUnlock();
  }
  return S_OK;
}

HRESULT CCINotificationFactory::Make(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CCINotificationFactory* factory = new (std::nothrow) CCINotificationFactory();
  if (!factory) return E_OUTOFMEMORY;
  return CvFinishCreation(factory, iid, ppv);
}
