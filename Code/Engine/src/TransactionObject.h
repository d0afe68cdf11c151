// TransactionObject: the COM face of one StoreTransaction (IKSTransaction and the service provider
// IKSServiceProvider). It owns the transaction; the services it hands out hold a reference on it, so the
// transaction lives as long as any of them. Releasing the last reference of an open transaction aborts it.
//
// Services: the compound item service (one per transaction, made on first request), the ID service, the stream
// service over the data store's stream root, and, by QueryInterface for {B34AA9AE-...}, the item copy service.
//
// A joined transaction's object holds a reference on its coordinator's object (found through a process-wide
// table of the live transaction objects), so the coordinator's change set outlives every joined transaction.
//
// Threads: no affinity; like its StoreTransaction it serves one caller at a time. The table is guarded by its
// own mutex.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Com/StdAutomation.h>
#include <Engine/EngineCore.h>

#include <memory>
#include <string>
#include <vector>

class TransactionObject : public CvObjectRoot,
                          public IKSTransaction,
                          public IKSServiceProvider,
                          public EngineErrorSupport {
 public:
  // Takes transaction over; *out: one reference owned by the caller.
  static HRESULT Create(std::unique_ptr<StoreTransaction> transaction, const std::string& streamRoot,
                        IUnknown** out);
  // The transaction behind an object made by Create, else null. No reference is added.
  static TransactionObject* From(IUnknown* object);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;
  void FinalRelease() override;

  StoreTransaction& Transaction() { return *transaction_; }

  HRESULT Start() override;
  HRESULT Complete() override;
  HRESULT Commit() override;
  HRESULT Abort() override;
  HRESULT GetService(REFGUID serviceId, IUnknown** service) override;

 private:
  static HRESULT CopyServiceHook(CvObjectRoot* self, REFIID iid, void** ppv);
  ~TransactionObject() override;


  // A joined transaction writes into its coordinator's change set: the coordinator's object is kept alive
  // (declared first, so it is released after transaction_ goes). The caller holds the coordinator while joining.
  ComPtr<IUnknown> coordinator_;
  std::unique_ptr<StoreTransaction> transaction_;
  std::string streamRoot_;
  // The compound item service while it lives (no reference: it holds one on this object and clears this
  // slot through ForgetItemService when it goes).
  IUnknown* itemService_ = nullptr;

  friend class ItemService;
  void ForgetItemService() { itemService_ = nullptr; }
  // The content folders of the items go with the transaction's commit: recorded in the same SQLite commit as
  // the rows and removed after it (or at the next open when the process dies first); an abort keeps them.
  void RemoveStreamsOnCommit(const std::vector<GUID>& ids);
};
