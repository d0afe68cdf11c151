#include "CKSEnumKSLINK.h"

#include "KsErrorTable.h"

#include <Com/ComBase.h>
#include <Com/SnapshotEnum.h>

#include <algorithm>
#include <new>

CKSEnumKSLINK::CKSEnumKSLINK(IUnknown* creator, ULONG capacity) : creator_(creator), capacity_(capacity) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IEnumKSLINK);
  records_.reserve(capacity_);
}

HRESULT CKSEnumKSLINK::CreateInstance(CKSError& error, IUnknown* creator, ULONG capacity, CKSEnumKSLINK** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  return CvComBoundaryReporting(
      [&] {
        *out = new CKSEnumKSLINK(creator, capacity);  // the creation reference goes to the caller
        return S_OK;
      },
      [&](HRESULT hr) { return error.Raise(hr); });
}

void* CKSEnumKSLINK::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IEnumKSLINK) return static_cast<IEnumKSLINK*>(this);
  return nullptr;
}

HRESULT CKSEnumKSLINK::Add(const KSLINK* link) {
  if (!link) return Error().Raise(E_INVALIDARG);
  // An array that cannot grow is a plain failure to the callers, not a want of memory.
  HRESULT hr = CvComBoundary(
      [&] {
        if (records_.size() >= capacity_) {
          records_.reserve(static_cast<size_t>(capacity_) + 10);
          capacity_ += 10;
        }
        records_.push_back(*link);
        return S_OK;
      },
      E_FAIL, E_FAIL);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSEnumKSLINK::Next(ULONG celt, KSLINK* links, ULONG* pceltFetched) {
  if (!links || !pceltFetched) return Error().Raise(E_INVALIDARG);
  ULONG fetched = CvEnumItemsToFetch(cursor_, Count(), celt);
  std::copy_n(records_.begin() + cursor_, fetched, links);
  cursor_ += fetched;
  *pceltFetched = fetched;
  return fetched < celt ? S_FALSE : S_OK;
}

HRESULT CKSEnumKSLINK::Skip(ULONG celt) { return CvEnumSkip(&cursor_, Count(), celt); }

HRESULT CKSEnumKSLINK::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CKSEnumKSLINK::Clone(IEnumKSLINK** ppEnum) {
  if (!ppEnum) return Error().Raise(E_INVALIDARG);
  *ppEnum = nullptr;
  // An enumerator made without room has no record array, and a clone is refused for want of one to copy.
  if (capacity_ == 0) return Error().Raise(E_OUTOFMEMORY);
  ComPtr<CKSEnumKSLINK> clone;
  HRESULT hr = Error().Guard([&] {
    clone.Attach(new CKSEnumKSLINK(creator_.Get(), capacity_));
    clone->records_ = records_;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  clone->cursor_ = cursor_;
  *ppEnum = static_cast<IEnumKSLINK*>(clone.Detach());
  return S_OK;
}
