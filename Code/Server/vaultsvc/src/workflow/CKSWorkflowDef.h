// CKSWorkflowDef: a workflow definition, a graph of states (CKSWorkflowState) and transitions
// (CKSWorkflowTransition) over an object of class "KSWorkflowDef" below the vault's environment. It makes its
// states (one initial and one end state at most) and transitions (only between its own states, never into the
// initial state, out of the end state or from the initial state straight to the end), hands out their live
// collections, and keeps the names of its three privileges in step with its own internal name.
//
// A state goes through the state collection only while no document stands in it and no document type refers to
// it; its transitions and its links to privileges go before it.
//
// A definition is the vault's configuration: each write of it (names, settings, the editor's data, new states and
// transitions, and the changes of its state and transition lists) needs the right to change the configuration.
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

class CKSWorkflowDef final : public CKSEDMBase, public IKSWorkflowDef, public KsEventSinkHostDefaults {
 public:
  explicit CKSWorkflowDef(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound definition (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSWorkflowDef** out);
  // A new definition bound to newObject, named among environment's definitions. Not linked below environment.
  // A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                           const OLECHAR* name, IKSWorkflowDef** out);
  // The definition's initial state (KSOM_E_OBJECTNOTFOUND raised when it has none).
  HRESULT GetInitialState(IKSWorkflowState** state);
  // Whether state (any wrapper or persistent object) is one of the definition's.
  HRESULT ContainsState(IUnknown* state, bool* contained);

  // IKSWorkflowDef
  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_States(IKSTableViewCollection** states) override;
  HRESULT NewState(BSTR name, LONG type, IKSWorkflowState** state) override;
  HRESULT GetState(BSTR id, IKSWorkflowState** state) override;
  HRESULT get_Transitions(IKSTableViewCollection** transitions) override;
  HRESULT NewTransition(BSTR name, IKSWorkflowState* source, IKSWorkflowState* target,
                        IKSWorkflowTransition** transition) override;
  HRESULT GetTransition(BSTR id, IKSWorkflowTransition** transition) override;
  HRESULT get_GUIData(VARIANT* data) override;
  HRESULT put_GUIData(VARIANT data) override;
  HRESULT get_ManagerOption(LONG* option) override;
  HRESULT put_ManagerOption(LONG option) override;

  // IKSEventSinkHost of the state (tag 1) and transition (tag 0) collections.
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

  static constexpr LONG kTransitionsTag = 0;
  static constexpr LONG kStatesTag = 1;

 protected:
  ~CKSWorkflowDef() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_WORKFLOWDEFNOTINITIALIZED); }
  // Removing a state: refused while it is in use; else its transitions and privilege links go first.
  HRESULT AllowStateRemoval(const VARIANT& item, VARIANT_BOOL* allowed);
  // Whether a document stands in the state or a document type refers to it.
  HRESULT IsStateInUse(IKSObject* state, bool* used);
  HRESULT UnlinkPrivileges(IKSObject* state);
};

}  // namespace edm
