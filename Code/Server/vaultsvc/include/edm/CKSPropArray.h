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

  // One named value.
  struct Record {
    std::u16string name;
    VariantValue value;
  };
  // What a lookup compares with: the key text (the first field is not used and stays null).
  struct Key {
    const void* reserved;
    const OLECHAR* text;
  };

  explicit CKSPropArray(uint32_t growthStep) : growthStep_(growthStep ? growthStep : 1) {}

  // Sets name to a copy of value, replacing the record of the same name or appending one. E_INVALIDARG for a
  // null name or an object value (VT_DISPATCH / VT_UNKNOWN: the array never keeps objects alive); the copy's
  // failure; E_OUTOFMEMORY when the array cannot grow.
  HRESULT AddProperty(const OLECHAR* name, const VARIANT& value);
  // The index of the record named name, or kNotFound.
  uint32_t Find(const OLECHAR* name) const;
  // The index of the first record whose name is key's text, or kNotFound (also for a null text).
  uint32_t Find(const Key& key) const { return Find(key.text); }
  // Appends record as it is (no lookup by name: an earlier record of the same name keeps being found first).
  // Puts record at index, dropping the record there; past the end it is appended.
  // Both refuse an object value with E_INVALIDARG, as AddProperty does, and return E_OUTOFMEMORY when the array
  // cannot grow. A refused record is dropped.
  HRESULT Add(Record record);
  HRESULT SetAt(uint32_t index, Record record);
  // The record at index, or null past the end.
  const Record* At(uint32_t index) const { return index < records_.size() ? &records_[index] : nullptr; }
  // A copy of the value named name into *value (cleared first): S_OK, or S_FALSE with VT_NULL when there is none.
  HRESULT GetValue(const OLECHAR* name, VARIANT* value) const;

  uint32_t Count() const { return static_cast<uint32_t>(records_.size()); }
  uint32_t Capacity() const { return capacity_; }

 private:
  static bool HoldsObject(const VARIANT& value);
  HRESULT Grow();

  std::vector<Record> records_;
  uint32_t capacity_ = 0;
  uint32_t growthStep_;
};

}  // namespace edm
