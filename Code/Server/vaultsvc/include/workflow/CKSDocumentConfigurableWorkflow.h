// CKSDocumentConfigurableWorkflow: the configurable workflow of a document, a part of the document beside its fixed
// workflow. The document moves through the states of a workflow definition by the transitions that leave its
// current state; who acts next are the to-do persons, who steers are the managers. The part keeps nothing of its
// own: the status, persons, texts and comment are the document's workflow properties that the fixed workflow uses
// too (status 0x1000, 0x1010 or 0x1040 while a configurable workflow runs), the current state is the document's
// "__WORKFLOW_STATE" (the state's ID text) and the log is the fixed workflow's.
//
// A change that fails after it began to write (a revision step, a property, the log) marks the section's
// transaction for rollback, so that the document, its log and its persons stay as they were; every check that can
// refuse a transition (state, rights, persons, availability) comes before the first write.
//
// The document makes the part (Create), binds it to its own persistent object (IPersistKSObject) and deletes it
// with itself (Destroy); every reference to the part counts on the document, and interfaces the part does not
// answer are the document's (its versionable part and fixed workflow among them).
//
// Threads: the document's apartment only.
#pragma once

#include "CKSWorkflowPart.h"
#include "edm/KsEdmCodes.h"

#include <Com/ComPtr.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>

struct IKSTableViewCollectionBase;

namespace edm {

class CKSVersionable;

class CKSDocumentConfigurableWorkflow final : public CKSWorkflowPart<IKSDocumentConfigurableWorkflow2> {
 public:
  // The new, unbound part into *part, owned by owner and deleted with Destroy; versionable: the document's
  // versionable part (not counted, it lives as long as the document). E_OUTOFMEMORY raised on callerError.
  static HRESULT Create(CKSError& callerError, IUnknown* owner, IUnknown* module, CKSVersionable* versionable,
                        CKSDocumentConfigurableWorkflow** part);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IKSDocumentConfigurableWorkflow2
  HRESULT get_WorkflowDef(IDispatch** definition) override;
  HRESULT get_CurrentState(IDispatch** state) override;
  HRESULT get_StatusText(BSTR* text) override;
  HRESULT get_ToDoAction(BSTR* action) override;
  HRESULT GetAvailableTransitions(IKSWorkflowDef* definition, IDispatch** transitions) override;
  HRESULT ExecuteTransition(IKSWorkflowTransition* transition, BSTR comment, VARIANT* toDoPersons,
                            VARIANT* managers) override;
  HRESULT StartNewRevision(BSTR comment) override;
  HRESULT RevokeWorkflow() override;
  HRESULT Reroute(IKSWorkflowState* state, BSTR comment, VARIANT* toDoPersons) override;
  HRESULT get_ToDoPersons(VARIANT* persons) override;
  HRESULT ChangeToDoPersons(VARIANT* toDoPersons, BSTR comment) override;
  HRESULT get_Managers(VARIANT* managers) override;
  HRESULT MigrateToWorkflow(IKSWorkflowDef* definition, IKSWorkflowState* state, BSTR comment) override;
  HRESULT GetTransitionAvailability(IKSWorkflowTransition* transition, LONG* availability) override;
  HRESULT ChangeManagers(VARIANT* managers, BSTR comment) override;
  HRESULT RerouteEx(IKSWorkflowState* state, BSTR comment, VARIANT* toDoPersons,
                    VARIANT_BOOL skipPrivilegeCheck) override;

  // ---- Used by the document
  // Enters a new or copied document into its workflow: into state (an ordinary state; of definition when both are
  // given), or without a state into the target of the first transition leaving definition's initial state. The
  // current user becomes the to-do person, and the manager unless the definition wants managers named.
  HRESULT EnterWorkflow(IKSWorkflowDef* definition, IKSWorkflowState* state, BSTR comment, VARIANT* managers);
  // The current state; KSEDM_E_NOTINCONFIGURABLEWORKFLOW when the document runs none.
  HRESULT GetCurrentState(IKSWorkflowState** state);
  // Whether user (null: the section's user) is one of the to-do persons; *listHasSeveral (may be null) whether the
  // list names more than one. E_POINTER raised for a null isToDo.
  HRESULT IsToDoPerson(const OLECHAR* user, bool* isToDo, bool* listHasSeveral);
  // Whether the section's user may edit the stream named by string id streamId in the current state: a to-do person
  // holding the stream's editing privilege, in a state whose access type allows it.
  // KSEDM_E_NOTINCONFIGURABLEWORKFLOW outside a configurable workflow.
  HRESULT CanEditStream(LONG streamId, bool* mayEdit);
  // The workflow family of the document's status: a configurable workflow runs, or one may be started (each out
  // may be null).
  HRESULT GetWorkflowFlags(bool* inConfigurableWorkflow, bool* mayStartWorkflow);

 private:
  CKSDocumentConfigurableWorkflow(IUnknown* owner, IUnknown* module, CKSVersionable* versionable);
  ~CKSDocumentConfigurableWorkflow() override = default;

  // One state change, as ApplyState writes it: the document enters, moves within or leaves its workflow.
  struct Move {
    bool entering = false;
    IKSWorkflowState* state = nullptr;
    bool ending = false;
    BSTR comment = nullptr;
    const VARIANT* persons = nullptr;   // given when KsPersonsGiven
    const VARIANT* managers = nullptr;  // written only when entering
    bool joinPersons = false;
  };
  struct TransitionCheck;  // what CheckTransition found

  HRESULT CheckOut(const void* out);
  HRESULT ReadStatus(LONG* status);
  HRESULT ReadText(UINT nameId, BSTR* value);
  HRESULT WriteText(UINT nameId, const OLECHAR* value);
  HRESULT UserName(BSTR* user);
  HRESULT NotInWorkflow();
  HRESULT CheckWorkIsolation();
  HRESULT TargetOf(IKSWorkflowTransition* transition, IKSWorkflowState** target);
  HRESULT DefinitionOf(IDispatch* owner, IKSWorkflowDef** definition);
  HRESULT EntryState(IKSWorkflowDef* definition, IKSWorkflowState** state);
  HRESULT InitialStateOf(IKSWorkflowDef* definition, IKSWorkflowState** state);
  HRESULT ItemOf(IKSTableViewCollectionBase* collection, LONG index, REFIID iid, void** item);
  HRESULT LeavingTransitions(IKSWorkflowState* state, ComPtr<IKSTableViewCollectionBase>& transitions);
  HRESULT IsAvailable(IKSWorkflowTransition* transition, bool isManager, bool* available);
  HRESULT CheckTransition(IKSWorkflowTransition* transition, TransitionCheck* check);
  HRESULT ChoosePersons(IKSWorkflowState* target, bool starting, VARIANT* given, const VARIANT& managers,
                        VARIANT* chosen, bool* multiple);
  HRESULT RevisionSteps(IKSWorkflowTransition* transition, bool starting, bool ending);
  HRESULT FromVersionable(HRESULT hr);
  HRESULT ApplyState(const Move& move);
  HRESULT WriteStateLink(IKSWorkflowState* state, bool ending);
  HRESULT WriteStart(bool entering);
  HRESULT WriteIconIndex(IKSWorkflowState* state);
  HRESULT WriteLogEntry(UINT textId, const OLECHAR* insert, BSTR comment);
  HRESULT RevisionText(BSTR* text);
  HRESULT RemoveCurrentUserFromToDo(bool* allDone);
  HRESULT ApplyAssignments(IUnknown* owner);
  HRESULT Abandon(HRESULT hr);
  HRESULT CheckOrdinaryStateOf(IKSWorkflowDef* definition, IKSWorkflowState* state);
  HRESULT CheckDefinitionPrivilege(const OLECHAR* prefix, IKSWorkflowDef* definition);
  HRESULT PersonDisplayNames(const OLECHAR* list, BSTR* shown);
  HRESULT WriteToDoPersons(const VARIANT* persons, bool multiple, BSTR* stored);

  CKSVersionable* versionable_;
};

}  // namespace edm
