// CKSWorkflowTransition: one transition of a workflow definition, over an object of class "KSWorkflowTransition"
// below the definition, leading from a source state (its parent) to a target state (its child). Its conditions,
// interlock filter and property-assignment list are those every transition has (CKSWorkflowFilter); its own are
// the revision settings a document takes along.
//
// A transition out of the initial state always starts a new revision and one into the end state never does.
// Every operation fails with KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED while unbound. Threads: the object's
// apartment only.
#pragma once

#include "CKSWorkflowFilter.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

namespace edm {

class CKSWorkflowTransition final : public CKSWorkflowFilter, public IKSWorkflowTransition {
 public:
  explicit CKSWorkflowTransition(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound transition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkflowTransition** out);
  // A new transition bound to newObject, named among definition's transitions, linked below source (a state,
  // model or persistent) and above target, its revision setting preset from the states' types. Not linked below
  // definition. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                           const OLECHAR* name, IUnknown* source, IUnknown* target, IKSWorkflowTransition** out);

  // IKSWorkflowTransition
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
  HRESULT get_CreateNewRevision(VARIANT_BOOL* value) override;
  HRESULT put_CreateNewRevision(VARIANT_BOOL value) override;
  HRESULT get_RetainRevisionAfterWFEnd(VARIANT_BOOL* value) override;
  HRESULT put_RetainRevisionAfterWFEnd(VARIANT_BOOL value) override;
  HRESULT get_NewRevisionNumbering(LONG* numbering) override;
  HRESULT put_NewRevisionNumbering(LONG numbering) override;
  HRESULT get_WorkflowDef(IDispatch** definition) override;
  HRESULT get_EvalFilterConditions(VARIANT_BOOL* value) override;
  HRESULT put_EvalFilterConditions(VARIANT_BOOL value) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSWorkflowTransition() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  // The type of the source or target state.
  HRESULT StateType(bool source, LONG* type);
};

}  // namespace edm
