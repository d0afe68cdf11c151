// SAFEARRAY descriptors and data. A descriptor lives in one malloc block behind a 16-byte header, as on the
// platform: an interface array (FADF_HAVEIID) keeps its elements' IID in those 16 bytes, any other array
// (FADF_HAVEVARTYPE) its element VARTYPE in the last 4 of them.
// Index rules: bounds[k] of SafeArrayCreate and idx[k] of Get/PutElement/PtrOfIndex address dimension k+1,
// dimension 1 varies fastest in memory, and the descriptor's rgsabound holds the dimensions last first.
// Arrays are not synchronised: the lock count only keeps an array in use from being destroyed or resized.
#include <Com/OleAuto.h>

#include "VariantConvert.h"

#include <Com/StdInterfaces.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeader = 16;
constexpr USHORT kForeignMemory = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr USHORT kTypeFeatures = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_HAVEVARTYPE |
                                 FADF_HAVEIID | FADF_RECORD;

size_t DescriptorBytes(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }
BYTE* BlockOf(SAFEARRAY* psa) { return reinterpret_cast<BYTE*>(psa) - kHeader; }

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  DWORD value = vt;
  std::memcpy(reinterpret_cast<BYTE*>(psa) - sizeof(DWORD), &value, sizeof(DWORD));
}

VARTYPE StoredVartype(const SAFEARRAY* psa) {
  DWORD value;
  std::memcpy(&value, reinterpret_cast<const BYTE*>(psa) - sizeof(DWORD), sizeof(DWORD));
  return static_cast<VARTYPE>(value);
}

void StoreIid(SAFEARRAY* psa, REFGUID iid) { std::memcpy(reinterpret_cast<BYTE*>(psa) - sizeof(GUID), &iid, sizeof iid); }

// Element size and features of an element type; false for a type arrays cannot hold. VT_EMPTY and VT_NULL
// have descriptors but no element size, so no data can be allocated for them.
bool ElementTraits(VARTYPE vt, ULONG* size, USHORT* features) {
  *features = FADF_HAVEVARTYPE;
  switch (vt) {
    case VT_EMPTY: case VT_NULL: *size = 0; return true;
    case VT_I1: case VT_UI1: *size = 1; return true;
    case VT_I2: case VT_UI2: case VT_BOOL: *size = 2; return true;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: *size = 4; return true;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: *size = 8; return true;
    case VT_INT_PTR: case VT_UINT_PTR: *size = sizeof(void*); return true;
    case VT_DECIMAL: *size = sizeof(DECIMAL); return true;
    case VT_BSTR: *features |= FADF_BSTR; *size = sizeof(BSTR); return true;
    case VT_UNKNOWN: *features = FADF_HAVEIID | FADF_UNKNOWN; *size = sizeof(IUnknown*); return true;
    case VT_DISPATCH: *features = FADF_HAVEIID | FADF_DISPATCH; *size = sizeof(IDispatch*); return true;
    case VT_VARIANT: *features |= FADF_VARIANT; *size = sizeof(VARIANT); return true;
    default: return false;
  }
}

// Number of elements; false when the product does not fit in memory sizes.
bool ElementCount(const SAFEARRAY* psa, size_t* count) {
  size_t n = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) {
    size_t c = psa->rgsabound[i].cElements;
    if (c && n > std::numeric_limits<size_t>::max() / c) return false;
    n *= c;
  }
  *count = n;
  return true;
}

BYTE* ElementAt(const SAFEARRAY* psa, size_t i) { return static_cast<BYTE*>(psa->pvData) + i * psa->cbElements; }

// Frees what elements [first, last) own. Elements of plain data own nothing: their array is not walked.
void ReleaseElements(SAFEARRAY* psa, size_t first, size_t last) {
  const USHORT features = psa->fFeatures;
  if (!(features & (FADF_BSTR | FADF_VARIANT | FADF_UNKNOWN | FADF_DISPATCH))) return;
  for (size_t i = first; i < last; ++i) {
    BYTE* p = ElementAt(psa, i);
    if (features & FADF_BSTR) SysFreeString(*reinterpret_cast<BSTR*>(p));
    else if (features & FADF_VARIANT) VariantClear(reinterpret_cast<VARIANT*>(p));
    else cvvalue::ReleaseObject(*reinterpret_cast<IUnknown**>(p));
  }
}

// Frees what elements [first, last) own and zeroes them.
void ClearElements(SAFEARRAY* psa, size_t first, size_t last) {
  if (!psa->pvData) return;
  ReleaseElements(psa, first, last);
  std::memset(ElementAt(psa, first), 0, (last - first) * psa->cbElements);
}

// Copies one element into uninitialised storage: new BSTR, deep VARIANT, added reference, or the bytes.
HRESULT CopyElement(USHORT features, ULONG size, const void* from, void* to) {
  if (features & FADF_BSTR) {
    BSTR source = *static_cast<const BSTR*>(from);
    BSTR copy = source ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source)) : nullptr;
    *static_cast<BSTR*>(to) = copy;
    return source && !copy ? E_OUTOFMEMORY : S_OK;
  }
  if (features & FADF_VARIANT) {
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  }
  if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p = *static_cast<IUnknown* const*>(from);
    cvvalue::AddRefObject(p);
    *static_cast<IUnknown**>(to) = p;
    return S_OK;
  }
  std::memcpy(to, from, size);
  return S_OK;
}

HRESULT CopyAllElements(const SAFEARRAY* from, SAFEARRAY* to, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    HRESULT hr = CopyElement(from->fFeatures, from->cbElements, ElementAt(from, i), ElementAt(to, i));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT ElementOffset(const SAFEARRAY* psa, const LONG* idx, size_t* offset) {
  size_t at = 0, stride = 1;
  for (UINT k = 0; k < psa->cDims; ++k) {
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - k];
    int64_t i = int64_t(idx[k]) - b.lLbound;
    if (i < 0 || i >= int64_t(b.cElements)) return DISP_E_BADINDEX;
    at += size_t(i) * stride;
    stride *= b.cElements;
  }
  *offset = at;
  return S_OK;
}

HRESULT ElementPointer(SAFEARRAY* psa, LONG* idx, void** out) {
  if (!psa || !idx || !psa->pvData) return E_INVALIDARG;
  size_t offset;
  HRESULT hr = ElementOffset(psa, idx, &offset);
  if (SUCCEEDED(hr)) *out = ElementAt(psa, offset);
  return hr;
}

bool SameShape(const SAFEARRAY* a, const SAFEARRAY* b) {
  if (a->cDims != b->cDims || a->cbElements != b->cbElements) return false;
  for (USHORT i = 0; i < a->cDims; ++i)
    if (a->rgsabound[i].cElements != b->rgsabound[i].cElements) return false;
  return true;
}

HRESULT PutInto(SAFEARRAY* psa, void* element, void* pv) {
  if (psa->fFeatures & FADF_BSTR) {
    BSTR source = static_cast<BSTR>(pv);  // the string itself, not a pointer to it
    BSTR copy = source ? SysAllocStringByteLen(reinterpret_cast<LPCSTR>(source), SysStringByteLen(source)) : nullptr;
    if (source && !copy) return E_OUTOFMEMORY;
    SysFreeString(*static_cast<BSTR*>(element));
    *static_cast<BSTR*>(element) = copy;
    return S_OK;
  }
  if (psa->fFeatures & FADF_VARIANT) return VariantCopy(static_cast<VARIANT*>(element), static_cast<VARIANT*>(pv));
  if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
    auto* fresh = static_cast<IUnknown*>(pv);  // the interface pointer itself
    cvvalue::AddRefObject(fresh);
    cvvalue::ReleaseObject(*static_cast<IUnknown**>(element));
    *static_cast<IUnknown**>(element) = fresh;
    return S_OK;
  }
  std::memcpy(element, pv, psa->cbElements);
  return S_OK;
}

}  // namespace

extern "C" {

// A zeroed descriptor of cDims dimensions; the caller sets features, element size and bounds.
HRESULT SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_POINTER;
  *ppsaOut = nullptr;
  if (cDims == 0 || cDims > 0xFFFF) return E_INVALIDARG;
  auto* block = static_cast<BYTE*>(std::calloc(1, kHeader + DescriptorBytes(cDims)));
  if (!block) return E_OUTOFMEMORY;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeader);
  psa->cDims = static_cast<USHORT>(cDims);
  *ppsaOut = psa;
  return S_OK;
}

// As SafeArrayAllocDescriptor, with the element size and features of vt and its stored VARTYPE, or for
// interface arrays the IID of IUnknown or IDispatch. E_INVALIDARG for a type no array holds.
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut) {
  USHORT features;
  ULONG size;
  if (ppsaOut) *ppsaOut = nullptr;
  if (!ElementTraits(vt, &size, &features)) return E_INVALIDARG;
  HRESULT hr = SafeArrayAllocDescriptor(cDims, ppsaOut);
  if (FAILED(hr)) return hr;
  SAFEARRAY* psa = *ppsaOut;
  psa->fFeatures = features;
  psa->cbElements = size;
  if (features & FADF_HAVEIID) StoreIid(psa, vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
  else StoreVartype(psa, vt);
  return S_OK;
}

HRESULT SafeArraySetIID(SAFEARRAY* psa, REFGUID guid) {
  if (!psa || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  StoreIid(psa, guid);
  return S_OK;
}

HRESULT SafeArrayGetIID(SAFEARRAY* psa, GUID* pguid) {
  if (!psa || !pguid || !(psa->fFeatures & FADF_HAVEIID)) return E_INVALIDARG;
  std::memcpy(pguid, reinterpret_cast<const BYTE*>(psa) - sizeof(GUID), sizeof(GUID));
  return S_OK;
}

// Zeroed element storage for the bounds already in the descriptor.
HRESULT SafeArrayAllocData(SAFEARRAY* psa) {
  size_t count;
  if (!psa || !psa->cbElements || !ElementCount(psa, &count)) return E_INVALIDARG;
  if (count > std::numeric_limits<size_t>::max() / psa->cbElements) return E_OUTOFMEMORY;
  void* data = std::calloc(1, count ? count * psa->cbElements : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  return S_OK;
}

// New array owned by the caller (SafeArrayDestroy); null for a bad type, no bounds or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (!rgsabound) return nullptr;
  SAFEARRAY* psa = nullptr;
  if (FAILED(SafeArrayAllocDescriptorEx(vt, cDims, &psa))) return nullptr;
  for (UINT k = 0; k < cDims; ++k) psa->rgsabound[cDims - 1 - k] = rgsabound[k];
  if (FAILED(SafeArrayAllocData(psa))) {
    SafeArrayDestroyDescriptor(psa);
    return nullptr;
  }
  return psa;
}

// An array of IUnknown or IDispatch takes its elements' IID from pvExtra when given.
SAFEARRAY* SafeArrayCreateEx(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound, PVOID pvExtra) {
  SAFEARRAY* psa = SafeArrayCreate(vt, cDims, rgsabound);
  if (psa && pvExtra && (psa->fFeatures & FADF_HAVEIID)) SafeArraySetIID(psa, *static_cast<const GUID*>(pvExtra));
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroyData(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  size_t count = 0;
  const bool counted = psa->pvData && ElementCount(psa, &count);
  // Memory the array does not own is left zeroed for its owner; its own memory is freed without.
  if (psa->fFeatures & kForeignMemory) {
    if (counted) ClearElements(psa, 0, count);
    return S_OK;
  }
  if (counted) ReleaseElements(psa, 0, count);
  std::free(psa->pvData);
  psa->pvData = nullptr;
  return S_OK;
}

HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (!(psa->fFeatures & (FADF_AUTO | FADF_EMBEDDED))) std::free(BlockOf(psa));
  return S_OK;
}

// Frees the elements by type, the data and the descriptor. A null array is fine; a locked one is kept.
HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  SafeArrayDestroyData(psa);
  return SafeArrayDestroyDescriptor(psa);
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  if (psa->fFeatures & FADF_HAVEVARTYPE) *pvt = StoredVartype(psa);
  else if (psa->fFeatures & FADF_BSTR) *pvt = VT_BSTR;
  else if (psa->fFeatures & FADF_UNKNOWN) *pvt = VT_UNKNOWN;
  else if (psa->fFeatures & FADF_DISPATCH) *pvt = VT_DISPATCH;
  else if (psa->fFeatures & FADF_VARIANT) *pvt = VT_VARIANT;
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(int64_t(b.lLbound) + b.cElements - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Locks the array and hands out its data; SafeArrayUnaccessData unlocks.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  *ppvData = nullptr;
  HRESULT hr = SafeArrayLock(psa);
  if (SUCCEEDED(hr)) *ppvData = psa->pvData;
  return hr;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// The element's address, without locking; DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!ppvData) return E_INVALIDARG;
  *ppvData = nullptr;
  return ElementPointer(psa, rgIndices, ppvData);
}

// Copies the element out: a new BSTR, a deep VARIANT copy (pv is treated as uninitialised) or an added
// reference, all owned by the caller.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  void* element = nullptr;
  if (!pv) return E_INVALIDARG;
  HRESULT hr = ElementPointer(psa, rgIndices, &element);
  if (FAILED(hr)) return hr;
  SafeArrayLock(psa);
  hr = CopyElement(psa->fFeatures, psa->cbElements, element, pv);
  SafeArrayUnlock(psa);
  return hr;
}

// Stores a copy of the value and frees the previous element. pv is the BSTR or interface pointer itself for
// those types, otherwise the address of the value (VARIANT* for VT_VARIANT).
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  void* element = nullptr;
  HRESULT hr = ElementPointer(psa, rgIndices, &element);
  if (FAILED(hr)) return hr;
  if (!pv && !(psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH))) return E_INVALIDARG;
  SafeArrayLock(psa);
  hr = PutInto(psa, element, pv);
  SafeArrayUnlock(psa);
  return hr;
}

// Frees the target's elements and copies the source's into it; both must have the same shape.
HRESULT SafeArrayCopyData(SAFEARRAY* psaSource, SAFEARRAY* psaTarget) {
  if (!psaSource || !psaTarget || !SameShape(psaSource, psaTarget)) return E_INVALIDARG;
  if (!psaSource->pvData || !psaTarget->pvData) return E_INVALIDARG;
  size_t count;
  if (!ElementCount(psaSource, &count)) return E_INVALIDARG;
  ClearElements(psaTarget, 0, count);
  return CopyAllElements(psaSource, psaTarget, count);
}

// A deep copy with its own descriptor and data (and the source's element IID), owned by the caller; a null
// source gives null, a descriptor without data E_INVALIDARG.
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  if (!psa->pvData) return E_INVALIDARG;
  SAFEARRAY* copy = nullptr;
  HRESULT hr = SafeArrayAllocDescriptor(psa->cDims, &copy);
  if (FAILED(hr)) return hr;
  std::memcpy(BlockOf(copy), BlockOf(psa), kHeader);
  copy->fFeatures = psa->fFeatures & kTypeFeatures;
  copy->cbElements = psa->cbElements;
  std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
  hr = SafeArrayAllocData(copy);
  size_t count = 0;
  if (SUCCEEDED(hr)) ElementCount(psa, &count);
  if (SUCCEEDED(hr)) hr = CopyAllElements(psa, copy, count);
  if (FAILED(hr)) {
    SafeArrayDestroy(copy);
    return hr;
  }
  *ppsaOut = copy;
  return S_OK;
}

// Changes the last (slowest varying) dimension: elements keep their places, the ones cut off are freed, new
// ones are zero. Memory the array does not own (static, automatic, embedded) cannot be resized: E_INVALIDARG.
HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  if (psa->fFeatures & (kForeignMemory | FADF_FIXEDSIZE)) return E_INVALIDARG;
  size_t oldCount, slice = 1;
  if (!ElementCount(psa, &oldCount)) return E_INVALIDARG;
  for (USHORT i = 1; i < psa->cDims; ++i) slice *= psa->rgsabound[i].cElements;
  size_t newCount = slice * psaboundNew->cElements;
  if (slice && newCount / slice != psaboundNew->cElements) return E_OUTOFMEMORY;
  if (newCount < oldCount) ClearElements(psa, newCount, oldCount);
  void* data = std::realloc(psa->pvData, newCount ? newCount * psa->cbElements : 1);
  if (!data) return E_OUTOFMEMORY;
  psa->pvData = data;
  if (newCount > oldCount) std::memset(ElementAt(psa, oldCount), 0, (newCount - oldCount) * psa->cbElements);
  psa->rgsabound[0] = *psaboundNew;
  return S_OK;
}
}
