// CKSWorkflowInterlock: what document and project interlocks share, a second wrapper over the interlock's
// persistent object that its interlock (CKSProjectWorkflowInterlock) builds when it is bound and hands out as
// its own IKSWorkflowInterlock and IKSWFInterlockEvaluationResult: the names, description, kind, the source and
// scope of the query, the owning project definition, and the outcome of the last evaluation. The outcome lives
// in memory only, as long as the part; binding the interlock again makes a new part and so forgets it.
//
// Every operation fails with KSEDM_E_WFINTERLOCKNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the interlock's apartment only.
#pragma once

#include "CKSEDMBase.h"
#include "KsDualForward.h"
#include "KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSWorkflowInterlock final : public CKSEDMBase,
                                   public IKSWorkflowInterlock,
                                   public IKSWFInterlockEvaluationResult {
 public:
  CKSWorkflowInterlock(IUnknown* module, bool isProjectInterlock);

  KS_FORWARD_TO_CKSBASE

  // Gives a new interlock object its kind, its names (given, or generated among owner's interlocks; a taken one
  // gives KSEDM_E_WFINTERLOCKALREADYEXISTS) and the source and scope of its kind.
  HRESULT InitializeNew(const OLECHAR* name, IUnknown* owner);
  // Whether a source and scope pair is one an interlock of this kind takes.
  static bool IsValidSourceAndScope(bool isProjectInterlock, LONG source, LONG scope);

  // IKSWorkflowInterlock
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_IsDocumentInterlock(LONG* value) override;
  HRESULT get_ProjectDefinition(IDispatch** definition) override;
  HRESULT get_SourceObjects(LONG* source) override;
  HRESULT get_LogicalScope(LONG* scope) override;
  HRESULT SetSourceAndScope(LONG source, LONG scope) override;

  // IKSWFInterlockEvaluationResult
  HRESULT GetResult(LONG* code, IUnknown** objects) override;
  HRESULT SetResult(LONG code, IUnknown* objects) override;

 protected:
  ~CKSWorkflowInterlock() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WFINTERLOCKNOTINITIALIZED); }

  const bool isProjectInterlock_;
  LONG resultCode_ = 0;
  ComPtr<IKSObjectQuery> resultObjects_;
};

}  // namespace edm
