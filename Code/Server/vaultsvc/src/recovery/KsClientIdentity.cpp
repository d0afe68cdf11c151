#include "recovery/KsClientIdentity.h"

#include <ComRuntime/CallSecurity.h>

namespace edm {

KsClientIdentity::KsClientIdentity() : hr_(CoImpersonateClient()) {}

KsClientIdentity::~KsClientIdentity() {
  if (SUCCEEDED(hr_)) CoRevertToSelf();
}

HRESULT KsClientIdentity::Result() const { return FAILED(hr_) ? E_ACCESSDENIED : S_OK; }

}  // namespace edm
