// ItemService: the compound item service of one transaction (IKSCompoundItemService) with its moment interface
// (IKSMomentService). Holds a reference on the transaction object, so the transaction outlives it and every
// item it opens. Queries and sets come from the query service (QueryObject).
//
// Threads: one caller at a time, like its transaction.
#pragma once

#include "EngineErrorSupport.h"
#include "Store.h"

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>

#include <string>

class TransactionObject;

class ItemService : public CvObjectRoot,
                    public IKSCompoundItemService,
                    public IKSMomentService,
                    public IKSQueryDefinitionService,
                    public EngineErrorSupport {
 public:
  // owner: the transaction's COM object (a reference is held). parent: told when this service goes (may be
  // null). *out: one reference owned by the caller.
  static HRESULT Create(IUnknown* owner, TransactionObject* parent, StoreTransaction* transaction, IUnknown** out);

  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override;
  void FinalRelease() override;

  // IKSCompoundItemService
  HRESULT OpenItem(REFGUID id, IKSItem** item) override;
  HRESULT CreateItem(REFGUID id, REFGUID classId, IKSItem** item) override;
  HRESULT GetSchemaItem(IKSItem** item) override;
  HRESULT SetItemOption(REFGUID id, LONG value) override;
  HRESULT DeclareProperty(BSTR path, LONG a, LONG b) override;
  HRESULT Flush(LONG mode) override;
  HRESULT PreloadCache(LONG mode, PVOID stopEvent) override;
  HRESULT BeginWork() override;
  HRESULT EndWork() override;
  HRESULT AbortWork() override;
  HRESULT NoOperation() override;
  HRESULT Switch(LONG value) override;
  HRESULT CompressDatabase(IUnknown* progress, LONG* freed) override;
  HRESULT CreateQuery(LONG a, LONG b, LONG c, LONG d, IUnknown** query) override;
  HRESULT CreateItemSet(LONG count, GUID* ids, IUnknown** set) override;
  HRESULT ImportSet(IUnknown* set, IUnknown** imported) override;
  HRESULT MakeUniqueItemName(REFGUID linkClass, BSTR base, BSTR* name) override;
  HRESULT RegisterAttribute(BSTR fullName, USHORT vt, BYTE flags) override;
  HRESULT ListAttributes(SAFEARRAY** names, SAFEARRAY** types) override;
  HRESULT SetReadFilter(BSTR property, LONG count, BSTR* denied) override;
  HRESULT SetIdentification(BSTR text) override;
  HRESULT GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) override;
  HRESULT GetCounter(GUID* owner, BSTR name, ULONG* value) override;
  HRESULT NextCounter(GUID* owner, BSTR name, ULONG* value) override;
  HRESULT NextUniqueCounter(GUID* owner, BSTR name, ULONG* value) override;
  HRESULT ResetCounter(GUID* owner, BSTR name, ULONG value) override;
  HRESULT CompleteSet(IUnknown* set) override;
  // Purge and PurgeOlderThan: the content streams of the history versions they remove are removed when the
  // transaction commits (kept on abort), so no orphan stream is left.
  HRESULT Purge(LONG count, GUID* ids, DATE date) override;
  HRESULT RegisterSet(IUnknown* set, DATE date, LONG count, GUID* ids) override;
  HRESULT HistoryItems(REFGUID context, DATE date, IUnknown** set) override;
  HRESULT SetMode(LONG mode) override;
  HRESULT PurgeOlderThan(DATE date, LONG count, GUID* ids) override;

  // IKSMomentService
  HRESULT GetMoments(DATE* shown, DATE* moment) override;
  HRESULT IsPresent(LONG* present) override;
  HRESULT CompactItems() override;

  // IKSQueryDefinitionService
  HRESULT CreateQueryFromDefinition(BSTR definition, IUnknown** query) override;

 private:
  HRESULT MakeItem(const GUID& id, IKSItem** item);

  ComPtr<IUnknown> owner_;
  TransactionObject* parent_ = nullptr;      // kept alive by owner_
  StoreTransaction* transaction_ = nullptr;  // kept alive by owner_
  std::u16string identification_;
  LONG switch_ = 0;
  LONG mode_ = 1;  // SetMode: what PurgeOlderThan removes (1 = history versions)
};
