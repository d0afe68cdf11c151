#include "KsPersistentLocks.h"

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomObject.h>

HRESULT KsSetPersistentObjectLock(CKSError* error, IUnknown* persistent, bool lock) {
  ComPtr<IKSExtendedObject> typed;
  HRESULT hr = persistent->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typed));
  if (FAILED(hr)) return error ? error->TakeOver(hr, persistent) : hr;
  hr = lock ? typed->Lock(0, 0, 0) : typed->Unlock(0, 0, 0);
  if (hr == E_KSCI_LOCKED) {
    // Locked already (or not locked when unlocking): the state asked for holds.
    if (error) error->ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) && error ? error->TakeOver(hr, typed.Get()) : hr;
}
