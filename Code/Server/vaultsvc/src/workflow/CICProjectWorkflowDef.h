// CICProjectWorkflowDef: the workflow of one project definition, a graph of project workflow states
// (CICProjectWorkflowState) and transitions (CICProjectWorkflowTransition) over an object of class
// "ICProjectWorkflowDef" below its project definition; made together with the project definition. The graph
// follows the rules of a workflow definition (one initial and one end state at most; transitions only between
// its own states, never into the initial state, out of the end state or from the initial state straight to the
// end). A state goes only while no project folder stands in it, and takes its transitions with it. As the project
// definition's part it is the vault's configuration: each write (settings, the editor's data, new states and
// transitions, list changes) needs the right to change the configuration.
//
// Every operation fails with KSEDM_E_WORKFLOWDEFNOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsEventSinkHostDefaults.h"

#include <objsrv/KsomAutomation.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

class CICProjectWorkflowDef final : public CKSEDMBase, public IICProjectWorkflowDef,
                                    public KsEventSinkHostDefaults {
 public:
  explicit CICProjectWorkflowDef(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound definition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IICProjectWorkflowDef** out);
  // A new definition bound to newObject, named among the project workflow definitions of project (its
  // persistent object; generated names without a name). Not linked below project. A failure is copied into
  // creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* project,
                           const OLECHAR* name, IICProjectWorkflowDef** out);
  // The definition's initial state (KSOM_E_OBJECTNOTFOUND raised when it has none).
  HRESULT GetInitialState(IICProjectWorkflowState** state);
  // Whether state (any face) is one of the definition's.
  HRESULT ContainsState(IUnknown* state, bool* contained);

  // IICProjectWorkflowDef
  HRESULT get_States(IKSTableViewCollection** states) override;
  HRESULT NewState(BSTR name, LONG type, IICProjectWorkflowState** state) override;
  HRESULT GetState(BSTR id, IICProjectWorkflowState** state) override;
  HRESULT get_Transitions(IKSTableViewCollection** transitions) override;
  HRESULT NewTransition(BSTR name, IICProjectWorkflowState* source, IICProjectWorkflowState* target,
                        IICProjectWorkflowTransition** transition) override;
  HRESULT GetTransition(BSTR id, IICProjectWorkflowTransition** transition) override;
  HRESULT get_GUIData(VARIANT* data) override;
  HRESULT put_GUIData(VARIANT data) override;
  HRESULT get_ManagerOption(LONG* option) override;
  HRESULT put_ManagerOption(LONG option) override;
  HRESULT get_ProjectDefinition(IDispatch** definition) override;

  // IKSEventSinkHost of the state (tag 1) and transition (tag 0) collections.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  static constexpr LONG kTransitionsTag = 0;
  static constexpr LONG kStatesTag = 1;

 protected:
  ~CICProjectWorkflowDef() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKFLOWDEFNOTINITIALIZED); }
  // Removing a state: refused while folders stand in it; else its transitions go first.
  HRESULT AllowStateRemoval(const VARIANT& item, VARIANT_BOOL* allowed);
};

}  // namespace edm
