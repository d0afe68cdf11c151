// The configurable workflow steered from outside its transitions: rerouting a document to another state of its
// definition, reassigning its to-do persons, replacing its managers, moving it into another definition, revoking
// the workflow and starting a new revision inside a state; and the answers the document asks before it lets a user
// work on it (to-do person, editable stream, workflow family).
//
// As with transitions, every check that can refuse comes before the first write, and a failure after it marks the
// section's transaction for rollback: a document is never left half rerouted or half reassigned.
#include "workflow/CKSDocumentConfigurableWorkflow.h"

#include "versionable/CKSVersionable.h"
#include "KsConfigurableWorkflowStatus.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "workflow/KsRepositoryOfDocument.h"
#include "edm/KsTextRules.h"
#include "workflow/KsToDoPersons.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>
#include <vector>

namespace edm {

namespace {

constexpr char16_t kReroutePrivilege[] = u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN";
constexpr char16_t kRerouteFromScriptPrivilege[] = u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT";
constexpr char16_t kReassignPrivilege[] = u"_CONFIGURABLE_WORKFLOW_REASSIGN";
constexpr char16_t kChangeManagerPrivilege[] = u"_WF_CHANGEMANAGER";
constexpr char16_t kStartItem[] = u"__WORKFLOW_START";
constexpr LONG kOwnObject = 1;
constexpr LONG kStartEffectivity = 5;
constexpr LONG kNotInContext = 0x20;
constexpr LONG kRetired = 0x800;
constexpr LONG kPersonsGivenBit = 4;

constexpr UINT kIdsLogToDoChanged = 6232;
constexpr UINT kIdsLogManagersChanged = 6233;
constexpr UINT kIdsLogNewRevision = 6234;

// String-table ids of the document streams a workflow state governs.
constexpr LONG kIdsContentStream = 1800;       // "CONT"
constexpr LONG kIdsRedlineStream = 1802;       // "REDLINE"
constexpr LONG kIdsRenditionRedlines = 3951;   // "RENDRED"

}  // namespace

// ---- Shared steps

// Whether state is an ordinary state (type 0) of definition; KSEDM_E_INVALIDWORKFLOWSTATE otherwise.
HRESULT CKSDocumentConfigurableWorkflow::CheckOrdinaryStateOf(IKSWorkflowDef* definition, IKSWorkflowState* state) {
  LONG type = -1;
  HRESULT hr = state->get_Type(&type);
  if (FAILED(hr)) return Error().TakeOver(hr, state);
  if (type != 0) return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
  ComPtr<IKSWorkflowDef> owner;
  if (FAILED(hr = DefinitionOf(state, &owner))) return hr;
  BStr ownerId, givenId;
  if (FAILED(hr = owner->get_ID(&ownerId))) return Error().TakeOver(hr, owner.Get());
  if (FAILED(hr = definition->get_ID(&givenId))) return Error().TakeOver(hr, definition);
  return CvICompare(ownerId.View(), givenId.View()) == 0 ? S_OK : Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
}

// The privilege prefix keyed with definition's internal name, checked on the document (E_ACCESSDENIED with the key
// appended when refused).
HRESULT CKSDocumentConfigurableWorkflow::CheckDefinitionPrivilege(const OLECHAR* prefix, IKSWorkflowDef* definition) {
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), definition, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BStr key;
  if (FAILED(hr = JoinWithInternalName(prefix, persistent.Get(), &key))) return hr;
  return CheckPrivilege(key.Get(), 0, E_ACCESSDENIED);
}

// The persons of list (a stored person list) as the log shows them: each account's display name, joined by " & ".
HRESULT CKSDocumentConfigurableWorkflow::PersonDisplayNames(const OLECHAR* list, BSTR* shown) {
  *shown = nullptr;
  ComPtr<IKSDocumentRepository31> repository;
  HRESULT hr = KsRepositoryOfDocument(Error(), Owner(), &repository);
  if (FAILED(hr)) return hr;
  std::u16string text;
  for (const std::u16string& name : KsSplitPersonList(list ? std::u16string_view(list) : std::u16string_view())) {
    BStr account(name.c_str()), display;
    if (!account.Get()) return Error().Raise(E_OUTOFMEMORY);
    if (FAILED(hr = repository->GetFullUserName(account.Get(), VARIANT_TRUE, &display))) {
      return Error().TakeOver(hr, repository.Get());
    }
    if (!text.empty()) text += u" & ";
    text += display.View();
  }
  *shown = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *shown ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// Writes persons (given) as the document's to-do persons: the joined list when multiple, else the first alone; the
// first becomes the holder of the document's revision. *stored: the list text written.
HRESULT CKSDocumentConfigurableWorkflow::WriteToDoPersons(const VARIANT* persons, bool multiple, BSTR* stored) {
  *stored = nullptr;
  BStr first, list;
  HRESULT hr = KsGetFirstToDoPerson(&Error(), persons, &first);
  if (FAILED(hr)) return hr;
  if (multiple && FAILED(hr = KsJoinToDoPersons(&Error(), persons, &list))) return hr;
  if (!multiple) list = first;
  if (!list.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr = PutPropertyString(kIdsWfToDoPerson, list.Get()))) return hr;
  if (FAILED(hr = versionable_->SetUnderRevisionBy(first.Get()))) return FromVersionable(hr);
  *stored = list.Detach();
  return S_OK;
}

// ---- Rerouting

HRESULT CKSDocumentConfigurableWorkflow::Reroute(IKSWorkflowState* state, BSTR comment, VARIANT* toDoPersons) {
  return RerouteEx(state, comment, toDoPersons, VARIANT_FALSE);
}

// A client cannot switch the reroute check off: asking to skip it asks for the definition's reroute privilege of
// scripts instead, which an administrator grants to the accounts that run such scripts.
HRESULT CKSDocumentConfigurableWorkflow::RerouteEx(IKSWorkflowState* state, BSTR comment, VARIANT* toDoPersons,
                                                   VARIANT_BOOL skipPrivilegeCheck) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!state) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSWorkflowState> current;
    HRESULT hr = GetCurrentState(&current);
    if (FAILED(hr)) return hr;
    ComPtr<IKSWorkflowDef> definition;
    if (FAILED(hr = DefinitionOf(current.Get(), &definition))) return hr;
    const OLECHAR* privilege = skipPrivilegeCheck ? kRerouteFromScriptPrivilege : kReroutePrivilege;
    if (FAILED(hr = CheckDefinitionPrivilege(privilege, definition.Get()))) return hr;
    if (FAILED(hr = CheckOrdinaryStateOf(definition.Get(), state))) return hr;
    VariantValue chosen;
    bool multiple = false;
    VARIANT noManagers;
    noManagers.vt = VT_EMPTY;
    if (FAILED(hr = ChoosePersons(state, false, toDoPersons, noManagers, chosen.Ptr(), &multiple))) return hr;
    Move move;
    move.state = state;
    move.comment = comment;
    move.persons = chosen.Ptr();
    move.joinPersons = multiple;
    if (FAILED(hr = ApplyState(move)) || FAILED(hr = ApplyAssignments(state))) return Abandon(hr);
    return S_OK;
  });
}

// ---- Reassigning and managers

HRESULT CKSDocumentConfigurableWorkflow::ChangeToDoPersons(VARIANT* toDoPersons, BSTR comment) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    ComPtr<IKSWorkflowState> current;
    HRESULT hr = GetCurrentState(&current);
    if (FAILED(hr)) return hr;
    ComPtr<IKSWorkflowDef> definition;
    if (FAILED(hr = DefinitionOf(current.Get(), &definition))) return hr;
    if (FAILED(hr = CheckDefinitionPrivilege(kReassignPrivilege, definition.Get()))) return hr;
    LONG option = 0;
    if (FAILED(hr = current->get_ManagerAndToDoPersonOption(&option))) return Error().TakeOver(hr, current.Get());
    // The options the state's setter refuses name nobody of their own: the persons must be given.
    const bool known = option == 0 || option == 1 || option == 2 || option == 4 || option == 5 || option == 6;
    if (!known && !KsPersonsGiven(toDoPersons)) return Error().Raise(E_INVALIDARG);
    VariantValue chosen;
    bool multiple = false;
    VARIANT noManagers;
    noManagers.vt = VT_EMPTY;
    if (FAILED(hr = ChoosePersons(current.Get(), false, toDoPersons, noManagers, chosen.Ptr(), &multiple))) {
      return hr;
    }
    if (!KsPersonsGiven(chosen.Ptr())) return S_OK;  // the state keeps the persons it has
    BStr stored, shown;
    if (FAILED(hr = WriteToDoPersons(chosen.Ptr(), multiple, &stored)) ||
        FAILED(hr = PersonDisplayNames(stored.Get(), &shown)) ||
        FAILED(hr = WriteLogEntry(kIdsLogToDoChanged, shown.Get(), comment))) {
      return Abandon(hr);
    }
    return S_OK;
  });
}

HRESULT CKSDocumentConfigurableWorkflow::ChangeManagers(VARIANT* managers, BSTR comment) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!KsPersonsGiven(managers)) return Error().Raise(E_INVALIDARG);
    HRESULT hr = KsCheckToDoPersonVariant(&Error(), managers, true);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CheckPrivilege(kChangeManagerPrivilege, 0, E_ACCESSDENIED))) return hr;
    ComPtr<IKSWorkflowState> current;
    if (FAILED(hr = GetCurrentState(&current))) return hr;
    ComPtr<IKSWorkflowDef> definition;
    if (FAILED(hr = DefinitionOf(current.Get(), &definition))) return hr;
    if (FAILED(hr = CheckDefinitionPrivilege(kReassignPrivilege, definition.Get()))) return hr;
    LONG option = 0;
    VARIANT_BOOL several = VARIANT_FALSE;
    if (FAILED(hr = current->get_ManagerAndToDoPersonOption(&option)) ||
        FAILED(hr = current->get_AllowMultipleToDo(&several))) {
      return Error().TakeOver(hr, current.Get());
    }
    BStr list, stored, shown;
    if (FAILED(hr = KsJoinToDoPersons(&Error(), managers, &list))) return hr;
    if (FAILED(hr = PutPropertyString(kIdsWfManager, list.Get()))) return Abandon(hr);
    // In a state whose to-do persons are its managers, they follow the managers.
    if (option == 0 && FAILED(hr = WriteToDoPersons(managers, several != VARIANT_FALSE, &stored))) return Abandon(hr);
    if (FAILED(hr = PersonDisplayNames(list.Get(), &shown)) ||
        FAILED(hr = WriteLogEntry(kIdsLogManagersChanged, shown.Get(), comment))) {
      return Abandon(hr);
    }
    return S_OK;
  });
}

// ---- Migration

// Moving a document into another definition is a reroute into that definition: the caller needs the reroute
// privilege of the definition the document is moved into.
HRESULT CKSDocumentConfigurableWorkflow::MigrateToWorkflow(IKSWorkflowDef* definition, IKSWorkflowState* state,
                                                           BSTR comment) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!definition) return Error().Raise(E_INVALIDARG);
    HRESULT hr = CheckWorkIsolation();
    if (FAILED(hr)) return hr;
    LONG status = 0;
    if (FAILED(hr = ReadStatus(&status))) return hr;
    if (KsConfigurableMayStart(status) || status == kRetired) {
      return Error().Raise(KSEDM_E_CANNOTMIGRATE_INVALIDDOCSTATE);
    }
    const bool running = KsConfigurableRunning(status);
    if (running) {
      ComPtr<IKSWorkflowState> current;
      ComPtr<IKSWorkflowDef> runningDefinition;
      if (FAILED(hr = GetCurrentState(&current)) || FAILED(hr = DefinitionOf(current.Get(), &runningDefinition))) {
        return hr;
      }
      BStr runningId, givenId;
      if (FAILED(hr = runningDefinition->get_ID(&runningId))) return Error().TakeOver(hr, runningDefinition.Get());
      if (FAILED(hr = definition->get_ID(&givenId))) return Error().TakeOver(hr, definition);
      if (CvICompare(runningId.View(), givenId.View()) == 0) {
        return Error().Raise(KSEDM_E_CANNOTMIGRATE_SAMEWORKFLOW);
      }
    }
    if (FAILED(hr = CheckDefinitionPrivilege(kReroutePrivilege, definition))) return hr;
    ComPtr<IKSWorkflowState> target(state);
    if (state) {
      if (FAILED(hr = CheckOrdinaryStateOf(definition, state))) return hr;
    } else if (FAILED(hr = EntryState(definition, &target))) {
      return hr;
    }
    LONG option = 0;
    VARIANT_BOOL several = VARIANT_FALSE;
    if (FAILED(hr = target->get_ManagerAndToDoPersonOption(&option)) ||
        FAILED(hr = target->get_AllowMultipleToDo(&several))) {
      return Error().TakeOver(hr, target.Get());
    }
    VariantValue persons;
    if (option == 0) {  // the managers become the to-do persons; a document without managers has none to take
      if (FAILED(hr = get_Managers(persons.Ptr()))) return hr;
      if (!KsPersonsGiven(persons.Ptr())) return Error().Raise(E_INVALIDARG);
    }
    Move move;
    move.entering = !running;
    move.state = target.Get();
    move.comment = comment;
    move.persons = persons.Ptr();
    move.joinPersons = several != VARIANT_FALSE;
    if (FAILED(hr = ApplyState(move)) || FAILED(hr = ApplyAssignments(target.Get()))) return Abandon(hr);
    return S_OK;
  });
}

// ---- Revisions and revocation

HRESULT CKSDocumentConfigurableWorkflow::StartNewRevision(BSTR comment) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    ComPtr<IKSWorkflowState> current;
    HRESULT hr = GetCurrentState(&current);
    if (FAILED(hr)) return hr;
    VARIANT_BOOL allowed = VARIANT_FALSE;
    if (FAILED(hr = current->get_AllowManualCreateRevision(&allowed))) return Error().TakeOver(hr, current.Get());
    if (!allowed) return Error().Raise(KSEDM_E_CREATENEWREVISONNOTALLOWED);
    if (FAILED(hr = versionable_->EndRevision(false, true, false, true, false))) return Abandon(FromVersionable(hr));
    if (FAILED(hr = WriteLogEntry(kIdsLogNewRevision, nullptr, comment))) return Abandon(hr);
    return S_OK;
  });
}

HRESULT CKSDocumentConfigurableWorkflow::RevokeWorkflow() {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    ComPtr<IKSWorkflowState> current;
    HRESULT hr = GetCurrentState(&current);
    if (FAILED(hr)) return hr;
    ComPtr<IKSDocumentWorkFlow4> fixed;
    if (FAILED(hr = Error().Ask(static_cast<IKSDocumentConfigurableWorkflow2*>(this), IID_IKSDocumentWorkFlow4,
                                fixed.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    if (FAILED(hr = fixed->RevokeWorkflow())) return Error().TakeOver(hr, fixed.Get());
    LONG flags = 0;
    if (FAILED(hr = PersistentObject()->GetStateFlags(&flags))) {
      return Abandon(Error().TakeOver(hr, PersistentObject()));
    }
    if (flags & kNotInContext) return S_OK;
    VariantValue empty;
    empty.Ptr()->vt = VT_NULL;
    BStr item(kStartItem);
    if (!item.Get()) return Abandon(Error().Raise(E_OUTOFMEMORY));
    hr = PersistentObject()->SetAttribute(kOwnObject, kStartEffectivity, item.Get(), empty.Get());
    return FAILED(hr) ? Abandon(Error().TakeOver(hr, PersistentObject())) : S_OK;
  });
}

// ---- What the document asks

HRESULT CKSDocumentConfigurableWorkflow::IsToDoPerson(const OLECHAR* user, bool* isToDo, bool* listHasSeveral) {
  if (!isToDo) return Error().Raise(E_POINTER);
  *isToDo = false;
  if (listHasSeveral) *listHasSeveral = false;
  if (!Bound()) return NotBound();
  BStr me, list;
  HRESULT hr = S_OK;
  if (!user) {
    if (FAILED(hr = UserName(&me))) return hr;
    user = me.Get();
  }
  if (FAILED(hr = GetPropertyString(kIdsWfToDoPerson, &list))) return hr;
  BOOL found = FALSE, several = FALSE;
  if (FAILED(hr = KsIsNameInList(&Error(), user ? user : u"", list.Get() ? list.Get() : u"", &found, &several))) {
    return hr;
  }
  *isToDo = found != FALSE;
  if (listHasSeveral) *listHasSeveral = several != FALSE;
  return S_OK;
}

// A stream is editable in a state whose access type lets the to-do person work on it, by a to-do person who holds
// the stream's editing privilege; the list of to-do persons alone never grants the editing.
HRESULT CKSDocumentConfigurableWorkflow::CanEditStream(LONG streamId, bool* mayEdit) {
  if (!mayEdit) return Error().Raise(E_POINTER);
  *mayEdit = false;
  ComPtr<IKSWorkflowState> current;
  HRESULT hr = GetCurrentState(&current);
  if (FAILED(hr)) return hr;
  LONG access = -1;
  if (FAILED(hr = current->get_AccessType(&access))) return Error().TakeOver(hr, current.Get());
  const OLECHAR* privilege = nullptr;
  LONG flags = 0;
  switch (streamId) {
    case kIdsContentStream:
      privilege = u"_DOCUMENT_EDITCONTENT";
      flags = 2;
      if (access == 2) return S_OK;
      break;
    case kIdsRedlineStream:
      privilege = u"_DOCUMENT_EDITREDLINES";
      break;
    case kIdsRenditionRedlines:
      privilege = u"_DOCUMENT_EDITRENDITION_REDLINES";
      break;
    default:
      return S_OK;
  }
  if (access < 0 || access > 2) return Error().Raise(E_UNEXPECTED);
  if (access == 0) return S_OK;
  bool todo = false;
  if (FAILED(hr = IsToDoPerson(nullptr, &todo, nullptr)) || !todo) return hr;
  int granted = 0;
  if (FAILED(hr = IsPrivilegeGranted(privilege, flags, &granted))) return hr;
  *mayEdit = granted != 0;
  return S_OK;
}

HRESULT CKSDocumentConfigurableWorkflow::GetWorkflowFlags(bool* inConfigurableWorkflow, bool* mayStartWorkflow) {
  if (inConfigurableWorkflow) *inConfigurableWorkflow = false;
  if (mayStartWorkflow) *mayStartWorkflow = false;
  if (!Bound()) return NotBound();
  LONG status = 0;
  HRESULT hr = ReadStatus(&status);
  if (FAILED(hr)) return hr;
  if (inConfigurableWorkflow) *inConfigurableWorkflow = KsConfigurableRunning(status);
  if (mayStartWorkflow) *mayStartWorkflow = KsConfigurableMayStart(status);
  return S_OK;
}

}  // namespace edm
