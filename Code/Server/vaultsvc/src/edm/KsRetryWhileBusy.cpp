#include "edm/KsRetryWhileBusy.h"

#include <objsrv/KsomErrors.h>

namespace edm {

HRESULT KsRetryWhileBusy(const std::function<HRESULT()>& open, int attempts, const std::function<HRESULT()>& pause) {
  HRESULT hr = open();
  for (int attempt = 1; hr == KSOM_E_SERVERBUSY && attempt < attempts; ++attempt) {
    const HRESULT paused = pause();
    if (paused != S_OK) return FAILED(paused) ? paused : hr;
    hr = open();
  }
  return hr;
}

}  // namespace edm
