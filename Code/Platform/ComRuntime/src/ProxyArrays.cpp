// CvProxyManager: interfaces inside SAFEARRAYs that cross with a call. An [in] array is copied (the caller's
// stays as it is) and the copy's interfaces converted for the callee; an [out] array is converted in place.
// VARIANT elements are converted in turn, nested arrays included.
#include "ProxyManager.h"

#include <Com/OleAuto.h>

#include <functional>

namespace {

// Replaces the reference in *slot (iid) by a converted one; the old reference is consumed.
using Convert = std::function<void(REFIID iid, void** slot)>;

void ConvertArray(SAFEARRAY* a, const Convert& convert);

void ConvertVariant(VARIANT* v, const Convert& convert) {
  if (CvPxArrayMayHold(*v)) {
    ConvertArray(v->parray, convert);
  } else if (CvPxHoldsInterface(*v)) {
    void* p = v->punkVal;
    convert(CvPxVariantIid(*v), &p);
    v->punkVal = static_cast<IUnknown*>(p);
    if (!p) v->vt = VT_EMPTY;
  }
}

ULONG ElementCount(const SAFEARRAY* a) {
  if (!a->cDims) return 0;
  ULONG n = 1;
  for (USHORT d = 0; d < a->cDims; ++d) n *= a->rgsabound[d].cElements;
  return n;
}

void ConvertArray(SAFEARRAY* a, const Convert& convert) {
  VARTYPE vt = VT_EMPTY;
  if (!a || !a->pvData || FAILED(SafeArrayGetVartype(a, &vt))) return;
  const ULONG n = ElementCount(a);
  if (vt == VT_VARIANT) {
    auto* items = static_cast<VARIANT*>(a->pvData);
    for (ULONG i = 0; i < n; ++i) ConvertVariant(&items[i], convert);
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    auto* items = static_cast<void**>(a->pvData);
    for (ULONG i = 0; i < n; ++i)
      if (items[i]) convert(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &items[i]);
  }
}

}  // namespace

HRESULT CvProxyManager::PxArrayToCallee(SAFEARRAY** psa) {
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayCopy(*psa, &copy);  // the copy's references belong to the caller's apartment
  *psa = nullptr;
  if (FAILED(hr)) return hr;
  ConvertArray(copy, [this](REFIID iid, void** slot) {
    auto* old = static_cast<IUnknown*>(*slot);
    PxToCallee(iid, slot);
    old->Release();
  });
  *psa = copy;
  return S_OK;
}

void CvProxyManager::PxArrayDrop(SAFEARRAY* psa) {
  if (psa) SafeArrayDestroy(psa);
}

void CvProxyManager::PxArrayToCaller(SAFEARRAY* psa) {
  ConvertArray(psa, [this](REFIID iid, void** slot) { PxToCaller(iid, slot); });
}
