// CKSLinkQueryResults: applies the rows of an object-layer result to one persistent object as links. For every row
// a source writes into it (the row's first ID), it adds (or removes) a link of one link class from the target
// object to the row's object. Selections use it to make their member links equal to the result of a set
// operation (an unlink transfer of the members to drop, then a link transfer of the members to add).
//
// The source writes through the engine's row protocol (IKSTableViewWrite): one header per transfer (AppendRows,
// or AttachRowSource for rows read from a row source), then the rows (SetRows). Calls out of that order are
// refused with E_NOTIMPL. Between transfers the sink is idle; one sink serves transfers one after another.
//
// In add mode, when the process allows bulk linking (KsUseBulkLink), the object layer links the whole query in one
// call and the sink is not used. A failure stops a transfer and is returned with its error information; when links
// were changed before it, the target's section is revoked (Abort), so that no half transfer is committed.
// Threads: the creator's apartment.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>

#include <functional>

namespace edm {

class CKSLinkQueryResults final : public CKSBase, public IKSTableViewWrite {
 public:
  // An idle sink (one reference to the caller). E_POINTER, E_OUTOFMEMORY (raised on error).
  static HRESULT CreateInstance(CKSError& error, IUnknown* module, CKSLinkQueryResults** out);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // Links target to every object of source over link (bulk when allowed), or removes those links (never bulk).
  // E_INVALIDARG for a null target or source.
  HRESULT LinkRows(IKSObject* target, REFGUID link, IKSObjectQuery* source);
  HRESULT UnlinkRows(IKSObject* target, REFGUID link, IKSObjectQuery* source);
  // Links target to the object of every row of view (a table view of the object layer) over link. E_INVALIDARG
  // for a null argument or a view without rows by ID.
  HRESULT ReadLinkedRows(IKSObject* target, REFGUID link, IUnknown* view);
  // One transfer into target over link (add or remove) whose rows write writes into this sink, as an object
  // query's engine set does for LinkRows and UnlinkRows. Returns write's result.
  HRESULT Transfer(IKSObject* target, REFGUID link, bool add,
                   const std::function<HRESULT(IKSTableViewWrite*)>& write);
  // Where the sink asks whether bulk linking is allowed (KsUseBulkLink unless set).
  void SetBulkLinkSetting(bool (*useBulkLink)()) { useBulkLink_ = useBulkLink; }

  // IKSTableViewWrite. AppendRows: the header; idsPerRow IDs make one row. SetRows: count rows of idsPerRow IDs
  // each (E_INVALIDARG for negative counts, a missing ID array or an ID count that is not count x idsPerRow); the
  // values are not used. AttachRowSource: the header and the rows at once, read from an IKSRowSource (a source
  // without ID column: E_UNEXPECTED).
  HRESULT AppendRows(LONG count, LONG idsPerRow, LONG columns) override;
  HRESULT SetRows(LONG first, LONG count, LONG idCount, const GUID* ids, LONG valueCount,
                  const VARIANT* values) override;
  HRESULT AttachRowSource(IUnknown* source) override;

 private:
  explicit CKSLinkQueryResults(IUnknown* module);
  ~CKSLinkQueryResults() override = default;
  void* GetInterface(REFIID iid) override;

  HRESULT TransferRows(IKSObject* target, REFGUID link, IKSObjectQuery* source, bool add);
  // Counts the header down: S_OK for the first of a transfer, else E_NOTIMPL raised.
  HRESULT TakeHeader();
  HRESULT ApplyLink(IKSObject* target, REFGUID link, const GUID& id, bool add);
  void RevokeIfChanged(IKSObject* target);

  ComPtr<IUnknown> module_;
  LONG pending_ = 0;
  IKSObject* target_ = nullptr;  // not counted: set for the length of one transfer
  GUID link_{};
  LONG idsPerRow_ = 0;
  bool add_ = true;
  LONG changed_ = 0;  // links added or removed in the running transfer
  bool (*useBulkLink_)() = nullptr;
};

}  // namespace edm
