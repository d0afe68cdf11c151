// CKSObjectArray: a growable array of objects that the model's transient collections keep (search results, lists
// built for a client). Each record holds a counted reference to its object and the object's three name texts (its
// ID text, internal name and display name), which a lookup by name compares with. It grows by a fixed number of
// records each time it is full.
//
// The names are read again from the object at every comparison: an object renamed while it sits in the array is
// found under its new name, never under a stale one. An object that is no persistent object and wraps none has no
// names and matches nothing; a transient object (IKSNonPersist) has the names it keeps. Not synchronised: each array
// belongs to one object in one apartment.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <vector>

namespace edm {

class CKSObjectArray {
 public:
  static constexpr uint32_t kNotFound = 0xFFFFFFFF;

  explicit CKSObjectArray(uint32_t growthStep) : growthStep_(growthStep ? growthStep : 1) {}

  // Inserts object (a reference taken; may be null) at index, moving the following records up; an index past the
  // end appends. E_OUTOFMEMORY when the array cannot grow (nothing is kept then).
  HRESULT InsertAt(uint32_t index, IUnknown* object);
  // TRUE and the record's object (counted; null for a record without object); past the end FALSE and null.
  BOOL GetObjectAt(uint32_t index, IUnknown** object) const;
  // TRUE and the index of the first record whose object has key as its ID text, internal name or display name
  // (exactly, case-sensitive); else FALSE and kNotFound.
  BOOL Find(const OLECHAR* key, uint32_t* index);
  // Drops the record (its reference released) and closes the gap; past the end nothing happens.
  void RemoveAt(uint32_t index);
  // Makes room for records more records. E_OUTOFMEMORY.
  HRESULT Grow(uint32_t records);

  uint32_t Count() const { return static_cast<uint32_t>(records_.size()); }
  uint32_t Capacity() const { return capacity_; }

 private:
  struct Record {
    BStr names[3];  // ID text, internal name, display name
    ComPtr<IUnknown> object;

    bool LoadNames();
    bool LoadTransientNames();
    bool Matches(const OLECHAR* key);
  };

  std::vector<Record> records_;
  uint32_t capacity_ = 0;
  uint32_t growthStep_;
};

}  // namespace edm
