// CKSMap: the element list behind a keyed collection, shared by the collection and its clones and by the
// synthesised type information made over it. Elements keep the order in which they were added; each takes the
// map's next number (from 0x08000000 up), so numbers are unique within the map and never reused.
//
// Keys compare without regard to case (_wcsicmp); lookups take the first element in order whose key matches.
// Not locked: used on the apartment thread of the objects that share it.
#pragma once

#include "CKSBase.h"
#include "CKSCollectionElement.h"

#include <Com/ComPtr.h>

#include <vector>

// Number of the first element of every map; far above the member IDs of declared members.
constexpr LONG kKsFirstElementNumber = 0x08000000;

class CKSMap final : public CKSBase {
 public:
  CKSMap();

  // The current next number; the map's next number grows by one.
  LONG NextNumber() { return nextNumber_++; }
  ULONG Count() const { return static_cast<ULONG>(elements_.size()); }
  // Appends element (a reference is taken). E_OUTOFMEMORY raised when the list cannot grow.
  HRESULT Append(CKSCollectionElement* element);
  // Removes the first element with key (its reference is released). KSOM_E_OBJECTNOTFOUND, without error
  // information, when absent.
  HRESULT RemoveByKey(const OLECHAR* key);
  // The first element with key, with a reference for the caller, and optionally its index.
  // KSOM_E_OBJECTNOTFOUND without error information when absent.
  HRESULT FindByKey(const OLECHAR* key, CKSCollectionElement** out, ULONG* index = nullptr);
  // The element at index with a reference for the caller. KSOM_E_OBJECTNOTFOUND raised when index is not
  // below the count (unsigned: negative indices too).
  HRESULT ElementAt(ULONG index, CKSCollectionElement** out);
  // The element with number, with a reference for the caller. KSOM_E_OBJECTNOTFOUND when absent.
  HRESULT FindByNumber(LONG number, CKSCollectionElement** out);

 protected:
  ~CKSMap() override = default;

 private:
  LONG nextNumber_ = kKsFirstElementNumber;
  std::vector<ComPtr<CKSCollectionElement>> elements_;
};
