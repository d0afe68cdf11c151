// CKSWorkflowInterlock: what document and project interlocks share, a second wrapper over the interlock's
// persistent object that its interlock (CKSDocumentWorkflowInterlock, CKSProjectWorkflowInterlock) builds when it
// is first bound and hands out as its own IKSWorkflowInterlock and IKSWFInterlockEvaluationResult: the names,
// description, kind, the source and scope of the query, the owning project definition, and the outcome of the last
// evaluation. The outcome lives in memory only; binding the interlock again binds the part again and forgets it.
//
// The part lives inside its interlock (deleted with it through Destroy): every reference to the part counts on the
// interlock, and the interfaces the part has not of its own are the interlock's, so that whoever holds the part
// (a client given it by the project definition, an item of the definition's interlocks) reaches the interlock's
// query through it.
//
// Every operation fails with KSEDM_E_WFINTERLOCKNOTINITIALIZED while unbound and E_POINTER for a null out
// pointer. Threads: the interlock's apartment only.
#pragma once

#include "workflow/CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CKSWorkflowInterlock final : public CKSWorkflowPart<IKSWorkflowInterlock>,
                                   public IKSWFInterlockEvaluationResult {
 public:
  // owner: the interlock that embeds the part (not counted: the part lives inside it); module: the owner's module.
  CKSWorkflowInterlock(IUnknown* owner, IUnknown* module, bool isProjectInterlock);

  // IUnknown and IDispatch of both faces: the part's own interfaces, else the owner's; counted on the owner.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return CKSWorkflowPart::AddRef(); }
  ULONG Release() override { return CKSWorkflowPart::Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSWorkflowPart::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CKSWorkflowPart::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CKSWorkflowPart::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    return CKSWorkflowPart::Invoke(id, riid, lcid, flags, params, result, exception, argError);
  }

  // Binds the part to the interlock's persistent object (again), forgetting the last evaluation.
  HRESULT Bind(IUnknown* section, IUnknown* object);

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

 private:
  const bool isProjectInterlock_;
  LONG resultCode_ = 0;
  ComPtr<IKSObjectQuery> resultObjects_;
};

}  // namespace edm
