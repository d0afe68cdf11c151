// CKSNonPersistTableViewCollection: an ordered list of objects kept in the server's memory, with the collection
// faces of the object layer's table views (read-write and read-only), for the transient search objects that hand
// out their property filters, document or folder types and reference types where a stored object hands out a
// table view of its links. It has no columns and no rows of values: each entry is one object.
//
// An entry is named by a key: a position (a 32-bit number, or anything the standard conversion turns into one),
// or a text that equals the ID text, internal name or display name of the entry's object exactly (case counts);
// a persistent object's model wrapper and a transient object both have these names. A text that names no entry
// gives KSOM_E_KEYNOTFOUND. The same object may be held more than once.
//
// Failures are raised with the vault server's error table under the read-write collection's interface.
// Threads: the apartment of its creator only.
#pragma once

#include "edm/CKSObjectArray.h"
#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomTableView.h>

namespace edm {

class CKSNonPersistTableViewCollection final : public CKSObjectCounter,
                                               public IKSTableViewCollection,
                                               public IKSTableViewROCollection {
 public:
  // A new empty collection (its one reference to the caller). E_POINTER, E_OUTOFMEMORY (raised on error).
  static HRESULT CreateInstance(CKSError& error, IUnknown* module, IKSTableViewCollection** out);

  KS_FORWARD_TO_CKSBASE

  // Both faces. Item: E_POINTER for a null out pointer, E_INVALIDARG for an empty key or a position outside the
  // entries; the entry's object as VT_DISPATCH. IndexOf: the key's position (a number is taken as it is).
  HRESULT get_Count(LONG* count) override;
  HRESULT Item(VARIANT index, VARIANT* item) override;
  HRESULT IndexOf(VARIANT index, LONG* position) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;
  // Entries carry no data: E_NOTIMPL.
  HRESULT GetItemData(VARIANT index, VARIANT* data) override;

  // Inserts item (an object, VT_DISPATCH or VT_UNKNOWN, also by reference) after the entry `after`, else before
  // the entry `before`, else at the end (key is not used). A position past the end appends; a negative position,
  // a `before` and `after` that name different entries, or another item type: E_INVALIDARG. A text that names no
  // entry counts as no position.
  HRESULT Add(VARIANT item, VARIANT key, VARIANT before, VARIANT after) override;
  // Drops the entry the key names (its object released); a position outside the entries drops nothing (S_OK).
  HRESULT Remove(VARIANT index) override;
  HRESULT SetItemData(VARIANT index, VARIANT data) override;
  HRESULT Move(VARIANT index, LONG offset) override;

 private:
  explicit CKSNonPersistTableViewCollection(IUnknown* module);
  ~CKSNonPersistTableViewCollection() override = default;
  void* GetInterface(REFIID iid) override;

  // The position of an optional Add argument: *present false for a missing one or a text that names no entry.
  HRESULT OptionalPosition(const VARIANT& where, bool* present, LONG* position);

  ComPtr<IUnknown> module_;
  CKSObjectArray items_;
};

}  // namespace edm
