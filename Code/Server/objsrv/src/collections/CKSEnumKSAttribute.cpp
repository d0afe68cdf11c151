#include "CKSEnumKSAttribute.h"

#include "KsErrorTable.h"

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/SnapshotEnum.h>

#include <cstddef>
#include <cstring>
#include <new>

namespace {

void ClearRecord(KSATTRIBUTE* record) {
  CoTaskMemFree(record->name);
  record->name = nullptr;
  VariantClear(&record->value);
}

// A deep copy of source into *target (zeroed before); on failure *target is left empty.
HRESULT CopyRecord(const KSATTRIBUTE& source, KSATTRIBUTE* target) {
  std::memset(static_cast<void*>(target), 0, sizeof(*target));
  VariantInit(&target->value);
  // The bytes after the value are copied as they are.
  constexpr size_t kTail = offsetof(KSATTRIBUTE, value) + sizeof(VARIANT);
  std::memcpy(reinterpret_cast<char*>(target) + kTail, reinterpret_cast<const char*>(&source) + kTail,
              sizeof(KSATTRIBUTE) - kTail);
  if (source.name) {
    size_t bytes = (wcslen(source.name) + 1) * sizeof(OLECHAR);
    target->name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!target->name) return E_OUTOFMEMORY;
    std::memcpy(target->name, source.name, bytes);
  }
  HRESULT hr = VariantCopy(&target->value, &source.value);
  if (FAILED(hr)) ClearRecord(target);
  return hr;
}

}  // namespace

CKSEnumKSAttribute::CKSEnumKSAttribute(IUnknown* creator, ULONG capacity) : creator_(creator), capacity_(capacity) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IEnumKSAttribute);
  records_.reserve(capacity_);
}

CKSEnumKSAttribute::~CKSEnumKSAttribute() {
  for (KSATTRIBUTE& record : records_) ClearRecord(&record);
}

void* CKSEnumKSAttribute::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IEnumKSAttribute) return static_cast<IEnumKSAttribute*>(this);
  return nullptr;
}

HRESULT CKSEnumKSAttribute::Add(const KSATTRIBUTE* attribute) {
  if (!attribute) return Error().Raise(E_INVALIDARG);
  KSATTRIBUTE copy;
  HRESULT hr = CopyRecord(*attribute, &copy);
  if (FAILED(hr)) return Error().Raise(hr);
  hr = CvComBoundary([&] {
    records_.push_back(copy);
    return S_OK;
  });
  if (FAILED(hr)) {
    ClearRecord(&copy);
    return Error().Raise(hr);
  }
  return S_OK;
}

HRESULT CKSEnumKSAttribute::Next(ULONG celt, KSATTRIBUTE* attributes, ULONG* pceltFetched) {
  if (!attributes || !pceltFetched) return Error().Raise(E_INVALIDARG);
  ULONG fetched = CvEnumItemsToFetch(cursor_, Count(), celt);
  for (ULONG i = 0; i < fetched; ++i) {
    HRESULT hr = CopyRecord(records_[cursor_ + i], &attributes[i]);
    if (FAILED(hr)) {
      for (ULONG j = 0; j < i; ++j) ClearRecord(&attributes[j]);
      *pceltFetched = 0;
      return Error().Raise(hr);
    }
  }
  cursor_ += fetched;
  *pceltFetched = fetched;
  return fetched < celt ? S_FALSE : S_OK;
}

HRESULT CKSEnumKSAttribute::Skip(ULONG celt) { return CvEnumSkip(&cursor_, Count(), celt); }

HRESULT CKSEnumKSAttribute::Reset() {
  cursor_ = 0;
  return S_OK;
}

HRESULT CKSEnumKSAttribute::Clone(IEnumKSAttribute** ppEnum) {
  if (!ppEnum) return Error().Raise(E_INVALIDARG);
  *ppEnum = nullptr;
  ComPtr<CKSEnumKSAttribute> clone;
  clone.Attach(new (std::nothrow) CKSEnumKSAttribute(creator_.Get(), capacity_));
  if (!clone) return Error().Raise(E_OUTOFMEMORY);
  for (const KSATTRIBUTE& record : records_) {
    HRESULT hr = clone->Add(&record);
    if (FAILED(hr)) return Error().Raise(hr);  // the partial clone goes with its holder
  }
  clone->cursor_ = cursor_;
  *ppEnum = static_cast<IEnumKSAttribute*>(clone.Detach());
  return S_OK;
}
