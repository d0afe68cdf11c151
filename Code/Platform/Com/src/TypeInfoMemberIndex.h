// The functions of an interface type by member id: its own and those of its base interfaces in the same
// library, for the lookup that starts every late-bound call. Built once per type information (on its first
// call) and immutable afterwards, so any thread may look up without a lock.
#pragma once

#include <Com/TypeInfo.h>

#include <vector>

class __attribute__((visibility("hidden"))) TypeInfoMemberIndex {
 public:
  // Throws std::bad_alloc.
  TypeInfoMemberIndex(const CvTypeLibTable* lib, const CvTypeInfoTable* type);

  // The function with memid and an invoke kind in `kinds` (a mask of INVOKE_*), or null: the same answer as
  // cvti::FindFunc, which scans the type and then its bases in slot order.
  const CvFuncDesc* Find(MEMBERID memid, int kinds) const {
    for (UINT slot = Slot(memid);; slot = (slot + 1) & mask_) {
      const Bucket& b = buckets_[slot];
      if (b.count == 0) return nullptr;
      if (b.memid != memid) continue;
      for (UINT i = 0; i < b.count; ++i)
        if (funcs_[b.first + i]->invkind & kinds) return funcs_[b.first + i];
      return nullptr;
    }
  }

 private:
  // One member id: its functions are funcs_[first, first + count), in FindFunc's order. count 0: empty bucket.
  struct Bucket {
    MEMBERID memid;
    UINT first;
    UINT count;
  };

  // Fibonacci hashing: the top bits of the product, already within the table.
  UINT Slot(MEMBERID memid) const {
    return static_cast<UINT>((static_cast<unsigned long long>(static_cast<UINT>(memid)) * 0x9E3779B97F4A7C15ull) >>
                             shift_);
  }

  std::vector<const CvFuncDesc*> funcs_;
  std::vector<Bucket> buckets_;  // open addressing, at most half full, so a search always ends at an empty one
  UINT mask_ = 0;
  UINT shift_ = 63;
};
