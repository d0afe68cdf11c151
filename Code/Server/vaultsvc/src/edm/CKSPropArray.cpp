#include "edm/CKSPropArray.h"

#include <Com/OleAuto.h>

#include <new>

namespace edm {

HRESULT CKSPropArray::Grow() {
  if (records_.size() < capacity_) return S_OK;
  try {
    records_.reserve(capacity_ + growthStep_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  capacity_ += growthStep_;
  return S_OK;
}

bool CKSPropArray::HoldsObject(const VARIANT& value) {
  const VARTYPE base = value.vt & ~VT_BYREF;
  return base == VT_DISPATCH || base == VT_UNKNOWN;
}

HRESULT CKSPropArray::Add(Record record) {
  if (HoldsObject(record.value.Get())) return E_INVALIDARG;
  HRESULT hr = Grow();
  if (FAILED(hr)) return hr;
  try {
    records_.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CKSPropArray::SetAt(uint32_t index, Record record) {
  if (index >= records_.size()) return Add(std::move(record));
  if (HoldsObject(record.value.Get())) return E_INVALIDARG;
  records_[index] = std::move(record);
  return S_OK;
}

HRESULT CKSPropArray::AddProperty(const OLECHAR* name, const VARIANT& value) {
  if (!name) return E_INVALIDARG;
  if (HoldsObject(value)) return E_INVALIDARG;
  VariantValue copy;
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  const uint32_t at = Find(name);
  if (at != kNotFound) {
    records_[at].value = std::move(copy);
    return S_OK;
  }
  Record record;
  try {
    record.name = name;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  record.value = std::move(copy);
  return Add(std::move(record));
}

uint32_t CKSPropArray::Find(const OLECHAR* name) const {
  if (!name) return kNotFound;
  for (uint32_t i = 0; i < records_.size(); ++i) {
    if (records_[i].name == name) return i;
  }
  return kNotFound;
}

HRESULT CKSPropArray::GetValue(const OLECHAR* name, VARIANT* value) const {
  if (!value) return E_POINTER;
  VariantClear(value);
  const uint32_t at = Find(name);
  if (at == kNotFound) {
    value->vt = VT_NULL;
    return S_FALSE;
  }
  return VariantCopy(value, &records_[at].value.Get());
}

}  // namespace edm
