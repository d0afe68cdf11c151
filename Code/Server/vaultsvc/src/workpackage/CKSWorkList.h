// CKSWorkList: one user's private working area inside a work package or the main area, the model object over a
// user context of the object layer (below its context over the user link, named after the user's account). It
// lists the documents in the context, begins and revokes revisions of documents there, and keeps the user's
// e-mail address and initials.
//
// Bound means the context is set (InitializeContext, or InitializeObject with the context object's wrapper);
// until then every operation fails with KSEDM_E_WORKLISTNOTINITIALIZED. A caller reaches another user's work list
// only with the repository's other-work-list rights: 0x2000 to read its documents or to begin or revoke revisions
// in it.
//
// Threads: the apartment that made it.
#pragma once

#include "CKSContextWrapper.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <Com/ComPtr.h>

#include <vaultsvc/KsWorkPackage.h>

struct IKSVersionable;

namespace edm {

class CKSWorkList final : public CKSContextWrapper, public IKSWorkList4 {
 public:
  explicit CKSWorkList(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound work list (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkList4** out);
  // The class factory's creation: an unbound work list asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A work list bound to context; a failed binding releases it and is returned.
  static HRESULT CreateAndInitialize(IUnknown* module, IKSContext* context, IKSWorkList4** out);

  // IKSWorkList4
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) override;
  HRESULT BeginDocumentRevision(IDispatch* document) override;
  HRESULT RevokeDocumentRevision(IDispatch* document) override;
  HRESULT get_Repository(IDispatch** repository) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT get_EmailAddress(BSTR* address) override;
  HRESULT put_EmailAddress(BSTR address) override;
  HRESULT BeginDocumentRevisionEx(LONG option, IDispatch* document) override;
  HRESULT get_UserInitials(BSTR* initials) override;
  HRESULT put_UserInitials(BSTR initials) override;

  // The other-work-list right that guards reading and revising another user's work list.
  static constexpr LONG kOtherWorkListRight = 0x2000;

 protected:
  ~CKSWorkList() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool ObjectBound() const { return GetSection() && PersistentObject(); }
  // S_OK for the caller's own work list (names equal ignoring case) or with right among the repository's
  // other-work-list rights; else E_ACCESSDENIED raised.
  HRESULT CheckAccess(LONG right);
  // Runs step on the versionable part of document as this work list's context sees it; a section opened for it
  // is committed when step succeeds and abandoned when it fails.
  template <typename Step>
  HRESULT WithVersionable(IDispatch* document, Step step);
};

}  // namespace edm
