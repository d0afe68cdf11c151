// CKSLinkInfo: one link record for automation clients (DKSLinkInfo) and for plain callers (IKSLinkInfo). IDs are
// given in the braced registry form by the section that made the object (IKSLinkSectionSite). Strong connections
// that clients take on it are passed on to that section.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"
#include "KsSectionConnection.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>

class CKSLinkInfo final : public CKSObjectCounter, public DKSLinkInfo, public IKSLinkInfo {
 public:
  // creator and section: counted (section may be null: the ID operations then fail with E_UNEXPECTED).
  CKSLinkInfo(IUnknown* creator, const KSLINK& link, IKSLinkSectionSite* section);

  KS_FORWARD_TO_CKSBASE

  // A new link info over a copy of link; *out is its IDispatch (DKSLinkInfo) with the caller's reference.
  // E_OUTOFMEMORY raised through error; a failure of the query is copied into error.
  static HRESULT CreateInstance(CKSError& error, IUnknown* creator, const KSLINK& link,
                                IKSLinkSectionSite* section, IDispatch** out);

  // IKSLinkInfo: copies the whole record. E_INVALIDARG raised for null.
  HRESULT GetLink(KSLINK* link) override;

  // DKSLinkInfo
  HRESULT get_ChildID(BSTR* id) override;
  HRESULT get_LinkObjectID(BSTR* id) override;
  HRESULT get_LinkWord(LONG* word) override;
  HRESULT get_ParentID(BSTR* id) override;
  HRESULT get_LinkKind(BSTR* id) override;
  HRESULT get_CreationDate(VARIANT* date) override;
  HRESULT get_DeletionDate(VARIANT* date) override;

 protected:
  ~CKSLinkInfo() override = default;
  void* GetInterface(REFIID iid) override;
  void OnAddConnection(LONG count) override;
  void OnReleaseConnection(LONG count) override;

 private:
  HRESULT IdText(const GUID& id, BSTR* text);
  HRESULT Date(DATE value, VARIANT* out);

  ComPtr<IUnknown> creator_;
  ComPtr<IKSLinkSectionSite> section_;
  KsSectionConnection connection_;
  KSLINK link_;
};
