// CICProjectWorkflow: the project workflow of a project folder, a part of the folder beside its file-system part.
// The folder runs through the states of its project definition's workflow: started in an ordinary state (by
// StartWorkflow or a transition leaving the initial state), moved by the transitions that leave its current state,
// rerouted outside them, and finished in the end state. The part keeps nothing of its own: the status (0 not
// started, 4096 in workflow, 1 finished; 4160 read as in workflow), managers, status text, to-do action and comment
// are the folder's "KSProjectWorkflowPropertySet" properties, the current state is the folder's "__WORKFLOW_STATE"
// (the state's ID text) and the start time its "__WORKFLOW_START".
//
// Who acts: starting needs "_WF_STARTWORKFLOW" on the folder; a running project is moved by its managers only;
// rerouting needs the project definition's reroute privilege, which no argument switches off; changing managers
// needs "_WF_CHANGEMANAGER". Being named a manager grants nothing of the vault's rights: every write is still the
// caller's, checked by the object layer.
//
// A change that fails after it began to write (the state, the managers, a property assignment) marks the section's
// transaction for rollback, so that the folder stays as it was; every check that can refuse comes first.
//
// The folder makes the part (Create), binds it to its own persistent object (IPersistKSObject) and deletes it with
// itself (Destroy); every reference to the part counts on the folder, and interfaces the part does not answer are
// the folder's.
//
// Threads: the folder's apartment only.
#pragma once

#include "CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsProjectWorkflow.h>

struct IKSTableViewCollectionBase;

namespace edm {

class CICProjectWorkflow final : public CKSWorkflowPart<IICProjectWorkflow4> {
 public:
  // The new, unbound part into *part, owned by owner (the folder) and deleted with Destroy. E_OUTOFMEMORY raised on
  // callerError.
  static HRESULT Create(CKSError& callerError, IUnknown* owner, IUnknown* module, CICProjectWorkflow** part);

  // Writes the property assignments of owner (a state or transition, answering IICWorkflowPropAssignments) onto
  // target, a persistent object of wrapper's section. Every value is made first (placeholders replaced, converted
  // to the property's type); a value that cannot be made writes nothing. The first failing write is returned.
  static HRESULT ApplyPropertyAssignments(CKSEDMBase& wrapper, IUnknown* target, IUnknown* owner);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IICProjectWorkflow4
  HRESULT get_WorkflowDef(IICProjectWorkflowDef** definition) override;
  HRESULT get_CurrentState(IICProjectWorkflowState** state) override;
  HRESULT get_Status(LONG* status) override;
  HRESULT get_StatusText(BSTR* text) override;
  HRESULT get_ToDoAction(BSTR* action) override;
  HRESULT get_Managers(VARIANT* managers) override;
  HRESULT ChangeManagers(VARIANT managers) override;
  HRESULT GetAvailableTransitions(IDispatch** transitions) override;
  HRESULT ExecuteTransition(IICProjectWorkflowTransition2* transition, BSTR comment, VARIANT managers) override;
  HRESULT GetTransitionAvailability(IICProjectWorkflowTransition2* transition, LONG* availability) override;
  HRESULT StartWorkflow(IICProjectWorkflowState* state, BSTR comment, VARIANT managers) override;
  HRESULT Reroute(IICProjectWorkflowState* state, BSTR comment, VARIANT managers) override;
  HRESULT RerouteEx(IICProjectWorkflowState* state, BSTR comment, VARIANT managers,
                    VARIANT_BOOL skipPrivilegeCheck) override;
  HRESULT CheckWorkflowInterlock(IDispatch* filter, IDispatch** failing, VARIANT_BOOL* blocked) override;

 private:
  explicit CICProjectWorkflow(IUnknown* owner, IUnknown* module);
  ~CICProjectWorkflow() override = default;

  // One state change, as ApplyState writes it.
  struct Move {
    bool starting = false;
    IICProjectWorkflowState* state = nullptr;
    bool ending = false;
    BSTR comment = nullptr;
    const VARIANT* managers = nullptr;  // written when starting or setManagers, and given
    bool setManagers = false;
  };
  // Who calls a transition operation, and from where.
  struct Admission {
    bool starting = false;
    bool admitted = false;
    bool severalManagers = false;
    ComPtr<IICProjectWorkflowState> source;
  };

  HRESULT Abandon(HRESULT hr);
  HRESULT ReadValue(const OLECHAR* name, VARIANT* value);
  HRESULT WriteValue(const OLECHAR* name, const VARIANT& value);
  HRESULT WriteText(const OLECHAR* name, const OLECHAR* text);
  HRESULT ReadText(const OLECHAR* name, BSTR* text);
  HRESULT ReadStatus(LONG* status);
  HRESULT UserName(BSTR* user);
  HRESULT FolderName(BSTR* name);
  HRESULT ProjectWorkflowDef(ComPtr<IICProjectWorkflowDef>& definition);
  HRESULT CurrentState(ComPtr<IICProjectWorkflowState>& state);
  HRESULT DefinitionOf(IUnknown* stateOrTransition, ComPtr<IICProjectWorkflowDef>& definition);
  HRESULT CheckOrdinaryStateOf(IICProjectWorkflowDef* definition, IICProjectWorkflowState* state);
  HRESULT CheckManagersGiven(const VARIANT& managers);
  HRESULT IsManager(bool* manager, bool* several);
  HRESULT ApplyState(const Move& move);
  HRESULT Admit(IICProjectWorkflowTransition2* transition, Admission* admission);
  HRESULT IsTransitionAvailable(IUnknown* transition, bool* available);
  HRESULT CheckTransition(IICProjectWorkflowTransition2* transition, Admission* admission);
  HRESULT FailingInterlocks(IDispatch* filter, IDispatch** failing);
  HRESULT IdOfModel(IUnknown* model, GUID* id);
};

}  // namespace edm
