// CKSPropArray: a growable array of named values (a property name and a VARIANT) that the model's transient objects
// keep. It grows by a fixed number of records each time it is full. Names compare exactly (case-sensitive).
// Not synchronised: each array belongs to one object in one apartment.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/VariantValue.h>

#include <string>
#include <vector>

namespace edm {

class CKSPropArray {
 public:
  static constexpr uint32_t kNotFound = 0xFFFFFFFF;

  explicit CKSPropArray(uint32_t growthStep) : growthStep_(growthStep ? growthStep : 1) {}

  // Sets name to a copy of value, replacing the record of the same name or appending one. E_INVALIDARG for a
  // null name or an object value (VT_DISPATCH / VT_UNKNOWN: the array never keeps objects alive); the copy's
  // failure; E_OUTOFMEMORY when the array cannot grow.
  HRESULT AddProperty(const OLECHAR* name, const VARIANT& value);
  // The index of the record named name, or kNotFound.
  uint32_t Find(const OLECHAR* name) const;
  // A copy of the value named name into *value (cleared first): S_OK, or S_FALSE with VT_NULL when there is none.
  HRESULT GetValue(const OLECHAR* name, VARIANT* value) const;

  uint32_t Count() const { return static_cast<uint32_t>(records_.size()); }
  uint32_t Capacity() const { return capacity_; }

 private:
  struct Record {
    std::u16string name;
    VariantValue value;
  };
  HRESULT Grow();

  std::vector<Record> records_;
  uint32_t capacity_ = 0;
  uint32_t growthStep_;
};

}  // namespace edm
