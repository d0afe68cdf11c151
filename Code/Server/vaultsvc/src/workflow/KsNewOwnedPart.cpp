#include "workflow/KsNewOwnedPart.h"

namespace edm {

HRESULT KsCreateObjectOfClass(CKSEDMBase& owner, UINT classId, IKSObject** object) {
  ComPtr<IKSClass> cls;
  HRESULT hr = owner.GetMetaClass(classId, &cls);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> classObject;
  hr = owner.Error().Ask(cls.Get(), IID_IDispatch, classObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = owner.GetSection()->CreateObject(classObject.Get(), 0, object);
  return FAILED(hr) ? owner.Error().TakeOver(hr, owner.GetSection()) : S_OK;
}

}  // namespace edm
