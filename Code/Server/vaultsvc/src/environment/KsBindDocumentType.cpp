#include "environment/KsBindDocumentType.h"

#include "doctype/KsDocTypeMakers.h"
#include "CKSError.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectFaces.h>

namespace edm {

HRESULT KsBindDocumentType(CKSError& error, IUnknown* section, IKSObject* object, IKSDocumentType15** type) {
  *type = nullptr;
  ComPtr<IKSDocumentType15> made;
  HRESULT hr = KsCreateDocumentTypeObject(nullptr, &made);
  if (FAILED(hr)) return error.Raise(hr);
  ComPtr<IPersistKSObject> persist;
  hr = error.Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persist->InitializeObject(section, object), persist.Get());
  if (FAILED(hr)) return hr;
  *type = made.Detach();
  return S_OK;
}

}  // namespace edm
