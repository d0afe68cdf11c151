// The model base's refresh of a persistent object it does not wrap.
#include "edm/CKSEDMBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>

namespace edm {

HRESULT CKSEDMBase::CallObjectMethod91(IUnknown* object) {
  if (!object) return Error().Raise(E_POINTER);
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->EvaluateAccess();
  return FAILED(hr) ? Error().TakeOver(hr, extended.Get()) : hr;
}

}  // namespace edm
