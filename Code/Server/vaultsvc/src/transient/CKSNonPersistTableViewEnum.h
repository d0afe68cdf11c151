// CKSNonPersistTableViewEnum: the enumerator (IEnumVARIANT) of an in-memory table-view collection. It holds its
// collection and the position of the next item, and reads the items through the collection's own Count and Item,
// so entries added or removed after it was made are seen from its current position on.
//
// Failures are raised with the vault server's error table under IEnumVARIANT. Threads: its creator's apartment.
#pragma once

#include "CKSObjectCounter.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>

namespace edm {

class CKSNonPersistTableViewEnum final : public CKSObjectCounter, public IEnumVARIANT {
 public:
  // A new enumerator over collection at position (its one reference to the caller). E_POINTER, E_INVALIDARG for a
  // null collection, E_OUTOFMEMORY (raised on error).
  static HRESULT CreateInstance(CKSError& error, IUnknown* module, IKSTableViewROCollection* collection,
                                LONG position, IEnumVARIANT** out);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // Up to count items from the position on; S_OK when count items came, else S_FALSE. When an item cannot be
  // read, the items of this call are cleared, the position stays and the failure is returned. E_INVALIDARG for a
  // null array.
  HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
  // Moves on by count; past the end the position stops at the count and S_FALSE is returned.
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  // A new enumerator over the same collection at the same position. E_INVALIDARG for a null out pointer.
  HRESULT Clone(IEnumVARIANT** copy) override;

 private:
  CKSNonPersistTableViewEnum(IUnknown* module, IKSTableViewROCollection* collection, LONG position);
  ~CKSNonPersistTableViewEnum() override = default;
  void* GetInterface(REFIID iid) override;

  ComPtr<IUnknown> module_;
  ComPtr<IKSTableViewROCollection> collection_;
  LONG position_;
};

}  // namespace edm
