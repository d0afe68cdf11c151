// CICProjectWorkflowTransition: one transition of a project workflow definition, over an object of class
// "ICProjectWorkflowTransition" below the definition, leading from a source state to a target state of the same
// definition. Its conditions, interlock filter and property-assignment list are those every transition has
// (CKSWorkflowFilter). Its own settings say what the project's documents are to get with it (a document workflow
// status and a to-do person) and whether the local workspace is synchronised; they are kept for clients only.
//
// One interface part answers IICProjectWorkflowTransition and IICProjectWorkflowTransition2. Every operation
// fails with KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "CKSWorkflowFilter.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

namespace edm {

class CICProjectWorkflowTransition final : public CKSWorkflowFilter, public IICProjectWorkflowTransition2 {
 public:
  explicit CICProjectWorkflowTransition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound transition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICProjectWorkflowTransition2** out);
  // A new transition bound to newObject, named among definition's transitions, linked below source and above
  // target (states of any face; either may be null). Not linked below definition. A failure is copied into
  // creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                           const OLECHAR* name, IUnknown* source, IUnknown* target,
                           IICProjectWorkflowTransition** out);
  // Whether status is a document workflow status a project transition may give its documents.
  static bool IsDocumentAction(LONG status);

  // IICProjectWorkflowTransition
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_TargetState(IDispatch** state) override;
  HRESULT get_SourceState(IDispatch** state) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_IconIndex(LONG* index) override;
  HRESULT put_IconIndex(LONG index) override;
  HRESULT get_EquivalenceType(LONG* type) override;
  HRESULT put_EquivalenceType(LONG type) override;
  HRESULT get_EquivalenceTag(BSTR* tag) override;
  HRESULT put_EquivalenceTag(BSTR tag) override;
  HRESULT get_WorkflowDef(IDispatch** definition) override;
  HRESULT get_EvalFilterConditions(VARIANT_BOOL* value) override;
  HRESULT put_EvalFilterConditions(VARIANT_BOOL value) override;
  HRESULT get_SyncLocalWorkspace(VARIANT_BOOL* value) override;
  HRESULT put_SyncLocalWorkspace(VARIANT_BOOL value) override;
  HRESULT SetDocumentAction(LONG status, BSTR toDoPerson) override;
  HRESULT get_DocumentWFState(LONG* status) override;
  HRESULT get_AssignToDoPerson(BSTR* person) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICProjectWorkflowTransition() override = default;
  void* GetInterface(REFIID iid) override;
};

}  // namespace edm
