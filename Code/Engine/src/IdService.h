// IdService: the ID and counter service of a transaction (IKSIdService). Fresh IDs and Next come from the Store
// and are committed on their own; Reset belongs to the transaction. Holds a reference on its owner (the
// transaction object) so the transaction outlives it.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineCore.h>

class IdService : public CvObjectRoot, public IKSIdService, public EngineErrorSupport {
 public:
  // *out: one reference owned by the caller.
  static HRESULT Create(IUnknown* owner, StoreTransaction* transaction, IUnknown** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;

  HRESULT NewId(GUID* id) override;
  HRESULT GetCounter(GUID* owner, BSTR name, ULONG* value) override;
  HRESULT NextCounterValue(GUID* owner, BSTR name, ULONG* value) override;
  HRESULT ResetCounter(GUID* owner, BSTR name, ULONG value) override;

 private:
  ComPtr<IUnknown> owner_;
  StoreTransaction* transaction_ = nullptr;  // kept alive by owner_
};

// The counter operations shared with the compound item service. owner null = the zero ID.
HRESULT StoreCounterGet(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value);
HRESULT StoreCounterNext(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value);
HRESULT StoreCounterNextReserved(StoreTransaction& t, const GUID* owner, BSTR name, ULONG* value);
HRESULT StoreCounterReset(StoreTransaction& t, const GUID* owner, BSTR name, ULONG value);
