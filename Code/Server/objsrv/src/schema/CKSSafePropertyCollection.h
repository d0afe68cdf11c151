// CKSSafePropertyCollection: the guarded view of a property collection. It holds one CKSSafeProperty per value
// of the plain collection, each guarded by the plain collection's connection point, so the sinks advised there
// may refuse reads and learn the previous value of writes. Name, count and enumeration are the plain
// collection's (the enumeration yields the plain values).
//
// It holds the plain collection, and each guarded value holds the connection point, which keeps the plain
// collection alive as long as any of them lives.
//
// Failures are raised on its error object (DKSSafePropertyCollection's IID). Threads: the owner's apartment.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSchema.h>

class CKSCollection;
class CLibrary;
struct IKSPropertyEvents;

class CKSSafePropertyCollection final : public CKSObjectCounter, public DKSSafePropertyCollection {
 public:
  // plain: counted.
  CKSSafePropertyCollection(CLibrary* library, DKSPropertyCollection* plain);

  KS_FORWARD_TO_CKSBASE

  // A new filled view over plain; *out carries the caller's reference. typeLibrary (optional) as for the plain
  // collection. On failure the view's error is copied into error and the view released.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, DKSPropertyCollection* plain,
                                DKSSafePropertyCollection** out, ITypeLib* typeLibrary = nullptr);

  // Makes the items and their type information and one guarded value per plain value. E_UNEXPECTED when
  // filled; the first failure is returned and the items dropped.
  HRESULT Fill(ITypeLib* typeLibrary);

  // DKSSafePropertyCollection
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT get_Item(VARIANT key, DKSSafeProperty** property) override;
  HRESULT get_ItemByIndex(LONG index, DKSSafeProperty** property) override;
  HRESULT get__NewEnum(IUnknown** enumerator) override;

 protected:
  ~CKSSafePropertyCollection() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT MakeItems(ITypeLib* typeLibrary);
  HRESULT FindGuard(IKSPropertyEvents** guard);
  HRESULT AddGuarded(LONG index, IKSPropertyEvents* guard);
  HRESULT HandOut(IDispatch* element, DKSSafeProperty** property);

  ComPtr<CLibrary> library_;
  ComPtr<DKSPropertyCollection> plain_;
  ComPtr<CKSCollection> items_;
  bool filled_ = false;
};
