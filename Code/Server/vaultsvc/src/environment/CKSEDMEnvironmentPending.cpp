// The operations of the environment whose services are not in this server yet. Each answers E_NOTIMPL with the
// environment's error information, its out pointer cleared, so that a client never takes an empty answer for a
// result.
#include "CKSEDMEnvironment.h"

#include <Com/OleAuto.h>

namespace edm {

HRESULT CKSEDMEnvironment::NotBuilt() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSEDMEnvironment::NotBuilt(VARIANT* out) {
  if (out) VariantInit(out);
  return NotBuilt();
}

}  // namespace edm
