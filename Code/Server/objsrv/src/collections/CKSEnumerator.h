// CKSEnumerator: an automation enumerator (DKSEnumerator, IEnumVARIANT) over an engine link enumerator. Kind 1
// yields a CKSLinkInfo for each link; any other kind yields the typed wrapper of the object at one end of the
// link (the parent end when the end selector is non-zero, else the child end), opened through the section.
// Strong connections that clients take on it are passed on to the section.
//
// Next never leaves a partly filled output: on failure it reports 0 fetched and releases what it made.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"
#include "KsSectionConnection.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSEnumerator final : public CKSObjectCounter, public DKSEnumerator, public IEnumVARIANT {
 public:
  // creator, section and source: counted.
  CKSEnumerator(LONG kind, IUnknown* creator, IKSLinkSectionSite* section, IEnumKSLINK* source,
                LONG endSelector);

  KS_FORWARD_TO_CKSBASE

  // A new enumerator; *out is its DKSEnumerator with the caller's reference. E_OUTOFMEMORY raised through
  // error; a failure of the query is copied into error.
  static HRESULT CreateInstance(CKSError& error, LONG kind, IUnknown* creator, IKSLinkSectionSite* section,
                                IEnumKSLINK* source, LONG endSelector, DKSEnumerator** out);

  // DKSEnumerator
  HRESULT get_Kind(LONG* kind) override;
  HRESULT get_NewEnum(IUnknown** enumerator) override;

  // IEnumVARIANT: Skip and Reset are the source's.
  HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumVARIANT** ppEnum) override;

 protected:
  ~CKSEnumerator() override = default;
  void* GetInterface(REFIID iid) override;
  void OnAddConnection(LONG count) override;
  void OnReleaseConnection(LONG count) override;

 private:
  HRESULT MakeItem(const KSLINK& link, IDispatch** out);
  HRESULT Fail(HRESULT hr, IUnknown* callee);

  ComPtr<IUnknown> creator_;
  LONG kind_;
  LONG endSelector_;
  ComPtr<IEnumKSLINK> source_;
  ComPtr<IKSLinkSectionSite> section_;
  KsSectionConnection connection_;
};
