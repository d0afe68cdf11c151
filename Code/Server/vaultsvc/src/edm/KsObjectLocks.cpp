#include "KsObjectLocks.h"

#include "edm/CKSEDMBase.h"
#include "KsPersistentLocks.h"
#include "edm/KsPersistentObjects.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>

namespace edm {

namespace {

HRESULT LockOrUnlock(CKSEDMBase* wrapper, IUnknown* model, bool lock) {
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(wrapper, model, &object);
  if (FAILED(hr)) return hr;
  return KsSetPersistentObjectLock(wrapper ? &wrapper->Error() : nullptr, object.Get(), lock);
}

}  // namespace

HRESULT KsLockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model) { return LockOrUnlock(wrapper, model, true); }

HRESULT KsUnlockPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model) {
  return LockOrUnlock(wrapper, model, false);
}

}  // namespace edm
