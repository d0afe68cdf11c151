#include "KsObjectLocks.h"

#include "CKSEDMBase.h"
#include "KsPersistentObjects.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomObject.h>

namespace edm {

namespace {

HRESULT LockOrUnlock(CKSEDMBase* wrapper, IUnknown* model, bool lock) {
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(wrapper, model, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  hr = object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended));
  if (FAILED(hr)) return wrapper ? wrapper->Error().TakeOver(hr, object.Get()) : hr;
  hr = lock ? extended->Lock(0, 0, 0) : extended->Unlock(0, 0, 0);
  if (hr == E_KSCI_LOCKED) {
    // Locked already (or not locked when unlocking): the state asked for holds.
    if (wrapper) wrapper->Error().ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) && wrapper ? wrapper->Error().TakeOver(hr, extended.Get()) : hr;
}

}  // namespace

HRESULT KsLockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model) { return LockOrUnlock(wrapper, model, true); }

HRESULT KsUnlockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model) {
  return LockOrUnlock(wrapper, model, false);
}

}  // namespace edm
