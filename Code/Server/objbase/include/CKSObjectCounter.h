// CKSObjectCounter: CKSBase plus the link to the live-object counter of the object that created it (later of
// its section) and a parent counter that is set once.
#pragma once

#include "CKSBase.h"

class CKSObjectCounter : public CKSBase, public IKSObjectCounter {
 public:
  // creator (optional) is asked for IKSObjectCounter; its answer, or nothing, becomes the counter.
  explicit CKSObjectCounter(IUnknown* creator);
  // The aggregated form: outer is the controlling object; no counter is kept.
  struct Aggregated {};
  CKSObjectCounter(Aggregated, IUnknown* outer);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  HRESULT ObjectCreated() override { return S_OK; }
  HRESULT ObjectReleased() override { return S_OK; }
  HRESULT SetParentCounter(IUnknown* parent) override;
  HRESULT GetParentCounter(IKSObjectCounter** parent) override;

  // Drops the counter and keeps object's IKSObjectCounter instead (nothing for null).
  void AttachSectionCounter(IUnknown* object);
  IKSObjectCounter* Counter() const { return counter_; }

 protected:
  ~CKSObjectCounter() override;
  void* GetInterface(REFIID iid) override;

 private:
  IKSObjectCounter* counter_ = nullptr;  // owned
  IKSObjectCounter* parent_ = nullptr;   // owned
};
