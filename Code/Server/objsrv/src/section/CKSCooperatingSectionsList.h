// CKSCooperatingSectionsList: independent sections bound into one unit of work. Each member holds the list and
// the list holds each member through a wrapper. A member reports its end (SectionFinished) when only the list
// still holds it; a revocation by any member becomes the list's. When the list goes, the members of a revoked
// list are told Abort, a member that never finished is reported to the error sink as E_FAIL, and the wrappers
// are released (which ends the members' transactions).
//
// Threads: used on the apartment thread of the sections that made it; no lock of its own.
#pragma once

#include "CKSObjectCounter.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

#include <vector>

class CKSCooperatingSectionsList final : public CKSObjectCounter, public IKSCooperatingSectionsList {
 public:
  // A new empty list with parent (counted, its object counter's parent) and errorSink (IKSAsyncErrorSink, may be
  // null). E_OUTOFMEMORY raised on callerError.
  static HRESULT CreateInstance(CKSError& callerError, IUnknown* parent, IUnknown* errorSink,
                                ComPtr<CKSCooperatingSectionsList>& out);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  HRESULT get_ListId(GUID* listId) override;
  HRESULT AddSection(IKSCooperatingSectionWrapper* wrapper) override;
  HRESULT ClearSections() override;
  HRESULT GetSectionById(REFGUID sessionId, IKSCooperatingSection** section) override;
  HRESULT GetSectionByNumber(SHORT sectionNumber, const BYTE* dataStoreId, IKSCooperatingSection** section) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT GetItem(LONG index, KSCooperatingSectionEntry* entry) override;
  HRESULT SectionFinished(IUnknown* section, LONG revoked) override;
  HRESULT MergeList(IKSCooperatingSectionsList* other) override;
  HRESULT get_ListRevoked(LONG* revoked) override;

 protected:
  ~CKSCooperatingSectionsList() override;
  void* GetInterface(REFIID iid) override;

 private:
  struct Entry {
    GUID sessionId;
    SHORT sectionNumber;
    BYTE dataStoreId[6];
    ComPtr<IKSCooperatingSectionWrapper> wrapper;
    bool finished;
  };

  CKSCooperatingSectionsList(IUnknown* parent, IUnknown* errorSink);
  HRESULT SectionOfEntry(Entry& entry, IKSCooperatingSection** section);
  void SettleEntryAtEnd(Entry& entry);
  void ReportToErrorSink(HRESULT hr);

  ComPtr<IUnknown> parent_;
  ComPtr<IKSAsyncErrorSink> errorSink_;
  std::vector<Entry> entries_;
  bool revoked_ = false;
  GUID listId_{};
};
