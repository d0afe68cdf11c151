// CKSEnumKSLINK: the library's own link enumerator (IEnumKSLINK) over records it fills itself, to pass links to
// the engine or to hand out a rearranged list. Records are copied whole (120 bytes).
//
// The record array grows by 10 records whenever it is full. The cursor is the index of the next record Next
// returns; Clone copies every record, the count and the cursor. An empty enumerator skips like any other; one
// made with room for no records (and never added to) has no array, and its Clone fails with E_OUTOFMEMORY.
// Apartment-bound, no locks.
//
// Not a Com SnapshotEnum: the list grows after creation (Add), Clone copies the records rather than sharing
// them, the capacity rule above decides Clone, and every failure is raised on the error object. The cursor
// moves by the same rules (CvEnumItemsToFetch, CvEnumSkip).
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

#include <vector>

static_assert(sizeof(KSLINK) == 120, "KSLINK is the engine's 120-byte record");

class CKSEnumKSLINK final : public CKSBase, public IEnumKSLINK {
 public:
  // creator: counted (may be null). capacity: records to make room for at once.
  CKSEnumKSLINK(IUnknown* creator, ULONG capacity);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // A new enumerator with room for capacity records; *out carries the caller's reference. E_OUTOFMEMORY raised
  // through error when it cannot be made; E_INVALIDARG for a null out pointer.
  static HRESULT CreateInstance(CKSError& error, IUnknown* creator, ULONG capacity, CKSEnumKSLINK** out);

  // Appends a copy of link. E_INVALIDARG raised for null; E_FAIL raised (nothing stored) when the array cannot
  // grow.
  HRESULT Add(const KSLINK* link);

  // IEnumKSLINK
  HRESULT Next(ULONG celt, KSLINK* links, ULONG* pceltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumKSLINK** ppEnum) override;

  ULONG Capacity() const { return capacity_; }
  ULONG Count() const { return static_cast<ULONG>(records_.size()); }
  ULONG Cursor() const { return cursor_; }

 protected:
  ~CKSEnumKSLINK() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  ComPtr<IUnknown> creator_;
  ULONG capacity_;
  ULONG cursor_ = 0;
  std::vector<KSLINK> records_;  // reserved to capacity_
};
