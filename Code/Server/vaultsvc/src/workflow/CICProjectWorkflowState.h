// CICProjectWorkflowState: one state of a project workflow definition, over an object of class
// "ICProjectWorkflowState" below the definition, where project folders rest between transitions: its type
// (initial, ordinary, end; fixed when made), how managers and to-do persons are chosen and whether several
// managers may be, the texts of a project in it, its consensus transition, and the property assignments that run
// when a project reaches it (its part CICWorkflowPropAssignments, made each time it is bound). It has no
// privileges and none of a document workflow state's document settings; its property source lists the property
// definitions of folders.
//
// Every operation fails with KSEDM_E_WORKFLOWSTATENOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "KsPartSlot.h"

#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICWorkflowPropAssignments;

class CICProjectWorkflowState final : public CKSEDMBase, public IICProjectWorkflowState, public IKSPropertySource {
 public:
  explicit CICProjectWorkflowState(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound state (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICProjectWorkflowState** out);
  // A new state bound to newObject, named among definition's states, of the given type. Not linked below
  // definition. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* definition,
                           const OLECHAR* name, LONG type, IICProjectWorkflowState** out);
  // Whether transition (any face) leaves state (any face), or is its consensus transition.
  static HRESULT IsOutgoingTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition, bool* linked);
  static HRESULT IsConsensusTransition(CKSEDMBase& wrapper, IUnknown* state, IUnknown* transition, bool* linked);
  // How many project folders stand in state (any face): those whose "__WORKFLOW_STATE" holds its ID text.
  static HRESULT CountFoldersInState(CKSEDMBase& wrapper, IUnknown* state, LONG* count);

  // IICProjectWorkflowState
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT MakeUniqueTransitionName(BSTR name, BSTR* unique) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_Color(LONG* color) override;
  HRESULT put_Color(LONG color) override;
  HRESULT get_Type(LONG* type) override;
  HRESULT get_ConsensusTransition(IICProjectWorkflowTransition** transition) override;
  HRESULT putref_ConsensusTransition(IICProjectWorkflowTransition* transition) override;
  HRESULT get_ManagerAndToDoPersonOption(LONG* option) override;
  HRESULT put_ManagerAndToDoPersonOption(LONG option) override;
  HRESULT get_AllowMultipleManagers(VARIANT_BOOL* value) override;
  HRESULT put_AllowMultipleManagers(VARIANT_BOOL value) override;
  HRESULT get_ProjStatusText(BSTR* text) override;
  HRESULT put_ProjStatusText(BSTR text) override;
  HRESULT get_ProjToDoAction(BSTR* text) override;
  HRESULT put_ProjToDoAction(BSTR text) override;
  HRESULT get_WorkflowDef(IDispatch** definition) override;
  HRESULT get_Transitions(LONG direction, IDispatch** transitions) override;

  // IKSPropertySource: the environment's property definitions of folders.
  HRESULT GetPropertyDefs(IDispatch** definitions) override;

  // IPersistKSObject: binds, then makes a new assignment list over the same object; the class ID's braced text.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CICProjectWorkflowState() override;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKFLOWSTATENOTINITIALIZED); }

  KsPartSlot<CICWorkflowPropAssignments> assignments_;
};

}  // namespace edm
