#include "KsInternalNames.h"

#include "CKSError.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>

HRESULT KsReadInternalName(CKSError& error, IUnknown* object, REFIID face, BSTR* name) {
  if (!name) return error.Raise(E_POINTER);
  *name = nullptr;
  if (!object) return error.Raise(E_POINTER);
  // Every face asked for derives from IKSObject, so its pointer serves as one.
  ComPtr<IKSObject> ksObject;
  HRESULT hr = error.Ask(object, face, ksObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = ksObject->GetInternalName(name);
  return FAILED(hr) ? error.TakeOver(hr, ksObject.Get()) : hr;
}
