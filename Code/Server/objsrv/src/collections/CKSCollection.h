// CKSCollection: the general automation collection of the library (class {67CB6C8D-B4AD-11D0-A75C-002018345407}):
// an ordered list of automation objects under keys compared without regard to case, used through the dual
// IKSCollection and enumerated through IEnumVARIANT.
//
// The elements live in a CKSMap shared with clones (and with synthesised type information, CKSTypeLib). The
// enumeration cursor belongs to the collection object: every IEnumVARIANT obtained through NewEnum is the
// collection itself and shares one position; a Clone starts at its source's cursor and moves on its own.
//
// An observer (IKSCollectionObserver, counted while it is set: a client may hand in an object of its own process,
// which only the reference keeps alive) is told before each addition and removal; its failure vetoes the change.
//
// Errors are raised on the collection's error object (IKSCollection's IID). Apartment-bound, no locks.
#pragma once

#include "CKSObjectCounter.h"
#include "CKSMap.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSCollection final : public CKSObjectCounter, public IKSCollection, public IEnumVARIANT {
 public:
  // A collection over a new, empty map. creator: counted (may be null). Check Map() for a failed map.
  explicit CKSCollection(IUnknown* creator);
  // A collection that shares map (one more reference on it), starting at cursor (Clone).
  CKSCollection(IUnknown* creator, CKSMap* map, ULONG cursor);

  KS_FORWARD_TO_CKSBASE

  // IKSCollection
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Item(BSTR key, IDispatch** object) override;
  HRESULT get_ItemByIndex(LONG index, IDispatch** object) override;
  HRESULT get_KeyByIndex(LONG index, BSTR* key) override;
  HRESULT Add(BSTR key, IDispatch* object) override;
  HRESULT Remove(BSTR key) override;
  HRESULT SetObserver(LONG cookie, IUnknown* observer) override;
  HRESULT get_NewEnum(IUnknown** enumerator) override;

  // IEnumVARIANT
  HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** ppEnum) override;

  // The shared element list (borrowed; null only when it could not be made).
  CKSMap* Map() const { return map_.Get(); }
  ULONG Cursor() const { return cursor_; }

 protected:
  ~CKSCollection() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT ElementAtIndex(LONG index, CKSCollectionElement** out);
  HRESULT TellObserver(bool adding, IDispatch* object);

  ComPtr<IUnknown> creator_;
  ComPtr<CKSMap> map_;
  ULONG cursor_ = 0;
  ComPtr<IKSCollectionObserver> observer_;  // counted until replaced, cleared or the collection goes
  LONG observerCookie_ = 0;
};

// Makes a new empty collection and hands out its IKSCollection (*out, owned by the caller). E_OUTOFMEMORY raised
// through error when it cannot be made; E_INVALIDARG for a null out pointer.
HRESULT KsCreateCollection(CKSError& error, IUnknown* creator, IKSCollection** out);
