// Failures of the model's free functions, reported on the error object of the wrapper they were given. A null
// wrapper is allowed: the failure is then only returned.
#pragma once

#include "edm/CKSEDMBase.h"

namespace edm {

// hr raised with the vault server's message on wrapper's error object.
inline HRESULT KsRaiseOn(CKSEDMBase* wrapper, HRESULT hr) { return wrapper ? wrapper->Error().Raise(hr) : hr; }

// callee's failure hr taken over into wrapper's error object.
inline HRESULT KsTakeOverOn(CKSEDMBase* wrapper, HRESULT hr, IUnknown* callee) {
  return wrapper ? wrapper->Error().TakeOver(hr, callee) : hr;
}

}  // namespace edm
