// CKSCooperatingSectionWrapper: holds one member of a cooperating-sections list, so that the list keeps each
// member through an object of its own.
#pragma once

#include "CKSBase.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

class CKSCooperatingSectionWrapper final : public CKSBase, public IKSCooperatingSectionWrapper {
 public:
  // A wrapper of section (counted) as *out. E_INVALIDARG for a null section or out pointer (raised on
  // callerError); E_OUTOFMEMORY.
  static HRESULT CreateInstance(CKSError& callerError, IKSCooperatingSection* section,
                                IKSCooperatingSectionWrapper** out);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  HRESULT GetSection(IKSCooperatingSection** section) override;

 protected:
  void* GetInterface(REFIID iid) override;

 private:
  explicit CKSCooperatingSectionWrapper(IKSCooperatingSection* section);
  ~CKSCooperatingSectionWrapper() override = default;

  ComPtr<IKSCooperatingSection> section_;
};
