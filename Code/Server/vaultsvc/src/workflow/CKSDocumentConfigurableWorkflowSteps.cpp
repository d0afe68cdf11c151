// The configurable workflow's changes: entering a workflow, executing a transition and the state change with its
// log line. Every check that can refuse comes before the first write; a failure after it marks the section's
// transaction for rollback.
#include "workflow/CKSDocumentConfigurableWorkflow.h"

#include "KsConfigurableWorkflowStatus.h"
#include "workflow/CICProjectWorkflow.h"
#include "CKSTransitionAvailability.h"
#include "versionable/CKSVersionable.h"
#include "CKSWorkflowState.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmTexts.h"
#include "edm/KsNowAsDate.h"
#include "KsPropertyNames.h"
#include "edm/KsTextRules.h"
#include "workflow/KsToDoPersons.h"
#include "workflow/KsDocumentInterlockSites.h"
#include "KsRepositoryConditionMatcher.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentWorkflow.h>

#include <string>
#include <string_view>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kStartItem[] = u"__WORKFLOW_START";
constexpr OLECHAR kFileSystemSet[] = u"KSFSObjectPropertySet";
constexpr OLECHAR kIconProperty[] = u"_PET3_REMOTE_ICONINDEX";
constexpr OLECHAR kDocumentTypeSet[] = u"KSDocumentTypePropertySet";
constexpr LONG kOwnObject = 1;
constexpr LONG kStateEffectivity = 3;
constexpr LONG kStartEffectivity = 5;
constexpr LONG kInitialType = 1;
constexpr LONG kEndType = 2;
constexpr LONG kReleased = 1;
constexpr LONG kPersonsGivenBit = 4;

constexpr UINT kIdsRevisionWord = 6214;
constexpr UINT kIdsLogEntered = 6228;
constexpr UINT kIdsLogReleased = 6229;
constexpr UINT kIdsLogMoved = 6230;
constexpr UINT kIdsLogConsensusPending = 6231;


// format with its "%s" filled by inserts in order; user texts are never read as formats.
std::u16string Fill(std::u16string_view format, std::initializer_list<std::u16string_view> inserts) {
  std::u16string out;
  auto next = inserts.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u's') {
      if (next != inserts.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

std::u16string_view View(const OLECHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

VariantValue TextValue(const OLECHAR* text) {
  VariantValue value;
  value.Ptr()->bstrVal = SysAllocString(text ? text : u"");
  if (value.Ptr()->bstrVal) value.Ptr()->vt = VT_BSTR;
  return value;
}

}  // namespace

// ---- Looking up

HRESULT CKSDocumentConfigurableWorkflow::TargetOf(IKSWorkflowTransition* transition, IKSWorkflowState** target) {
  *target = nullptr;
  ComPtr<IDispatch> state;
  HRESULT hr = transition->get_TargetState(&state);
  if (FAILED(hr)) return Error().TakeOver(hr, transition);
  if (!state) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(state.Get(), IID_IKSWorkflowState, target);
}

// The definition of a state or transition (owner's WorkflowDef).
HRESULT CKSDocumentConfigurableWorkflow::DefinitionOf(IDispatch* owner, IKSWorkflowDef** definition) {
  *definition = nullptr;
  ComPtr<IDispatch> found;
  HRESULT hr = E_NOINTERFACE;
  ComPtr<IKSWorkflowState> state;
  ComPtr<IKSWorkflowTransition> transition;
  if (SUCCEEDED(owner->QueryInterface(IID_IKSWorkflowState, reinterpret_cast<void**>(&state)))) {
    if (FAILED(hr = state->get_WorkflowDef(&found))) return Error().TakeOver(hr, state.Get());
  } else if (SUCCEEDED(owner->QueryInterface(IID_IKSWorkflowTransition, reinterpret_cast<void**>(&transition)))) {
    if (FAILED(hr = transition->get_WorkflowDef(&found))) return Error().TakeOver(hr, transition.Get());
  } else {
    return Error().Raise(E_INVALIDARG);
  }
  if (!found) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(found.Get(), IID_IKSWorkflowDef, definition);
}

// The initial state of definition (its state of type 1); KSEDM_E_INVALIDWORKFLOWSTATE when it has none.
HRESULT CKSDocumentConfigurableWorkflow::InitialStateOf(IKSWorkflowDef* definition, IKSWorkflowState** state) {
  *state = nullptr;
  ComPtr<IKSTableViewCollection> states;
  HRESULT hr = definition->get_States(&states);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  LONG count = 0;
  if (FAILED(hr = states->get_Count(&count))) return Error().TakeOver(hr, states.Get());
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IKSWorkflowState> candidate;
    if (FAILED(hr = ItemOf(states.Get(), i, IID_IKSWorkflowState, reinterpret_cast<void**>(&candidate)))) return hr;
    LONG type = 0;
    if (FAILED(hr = candidate->get_Type(&type))) return Error().TakeOver(hr, candidate.Get());
    if (type == kInitialType) {
      *state = candidate.Detach();
      return S_OK;
    }
  }
  return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
}

// Item index of a live collection, asked for iid.
HRESULT CKSDocumentConfigurableWorkflow::ItemOf(IKSTableViewCollectionBase* collection, LONG index, REFIID iid,
                                                void** item) {
  *item = nullptr;
  VariantValue position, found;
  position.Ptr()->vt = VT_I4;
  position.Ptr()->lVal = index;
  HRESULT hr = collection->Item(position.Get(), found.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, collection);
  if (found.Type() != VT_DISPATCH || !found.Get().pdispVal) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(found.Get().pdispVal, iid, reinterpret_cast<IUnknown**>(item));
}

// The transitions leaving state, as a live collection.
HRESULT CKSDocumentConfigurableWorkflow::LeavingTransitions(IKSWorkflowState* state,
                                                            ComPtr<IKSTableViewCollectionBase>& transitions) {
  ComPtr<IDispatch> leaving;
  HRESULT hr = state->get_Transitions(0, &leaving);
  if (FAILED(hr)) return Error().TakeOver(hr, state);
  return Error().Ask(leaving.Get(), IID_IKSTableViewCollectionBase, transitions.ReleaseAndGetAddressOf());
}

// The state a workflow of definition begins in: the target of the first transition leaving its initial state.
HRESULT CKSDocumentConfigurableWorkflow::EntryState(IKSWorkflowDef* definition, IKSWorkflowState** state) {
  *state = nullptr;
  ComPtr<IKSWorkflowState> initial;
  HRESULT hr = InitialStateOf(definition, &initial);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollectionBase> transitions;
  if (FAILED(hr = LeavingTransitions(initial.Get(), transitions))) return hr;
  LONG count = 0;
  if (FAILED(hr = transitions->get_Count(&count))) return Error().TakeOver(hr, transitions.Get());
  if (count < 1) return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
  ComPtr<IKSWorkflowTransition> first;
  if (FAILED(hr = ItemOf(transitions.Get(), 0, IID_IKSWorkflowTransition, reinterpret_cast<void**>(&first)))) {
    return hr;
  }
  return TargetOf(first.Get(), state);
}

HRESULT CKSDocumentConfigurableWorkflow::IsAvailable(IKSWorkflowTransition* transition, bool isManager,
                                                     bool* available) {
  // The document's repository evaluates the conditions and the interlocks' queries; interlocks are looked up at
  // the projects around the document's folder.
  KsRepositoryConditionMatcher matcher(*this, Owner());
  KsDocumentInterlockSites sites(*this, Owner());
  CKSTransitionAvailability availability(Error(), matcher, sites);
  return availability.IsTransitionAvailable(transition, isManager, available);
}

// The to-do persons the document gets in target, by the state's to-do option, into *chosen (VT_EMPTY: left as
// they are); *multiple: whether the state keeps several.
HRESULT CKSDocumentConfigurableWorkflow::ChoosePersons(IKSWorkflowState* target, bool starting, VARIANT* given,
                                                       const VARIANT& managers, VARIANT* chosen, bool* multiple) {
  LONG option = 0;
  VARIANT_BOOL several = VARIANT_FALSE;
  HRESULT hr = target->get_ManagerAndToDoPersonOption(&option);
  if (SUCCEEDED(hr)) hr = target->get_AllowMultipleToDo(&several);
  if (FAILED(hr)) return Error().TakeOver(hr, target);
  *multiple = several != VARIANT_FALSE;
  if (starting && option == 1) option = 2;
  if (starting && option == 5) option = 6;
  const bool hasPersons = KsPersonsGiven(given);
  if ((option & kPersonsGivenBit) && hasPersons) {
    if (FAILED(hr = KsCheckToDoPersonVariant(&Error(), given, *multiple))) return hr;
    // A state that keeps one to-do person refuses several rather than keeping the first unseen.
    std::vector<std::u16string> names;
    if (!*multiple && (FAILED(hr = KsPersonNames(&Error(), given, &names)) || names.size() > 1)) {
      return FAILED(hr) ? hr : Error().Raise(E_INVALIDARG);
    }
  }
  if (option == 4 && !hasPersons) option = 0;
  if (option != 0 && option != 1 && option != 2 && hasPersons) return VariantCopy(chosen, given);
  BStr user;
  switch (option) {
    case 0:
      if (starting) return VariantCopy(chosen, &managers);
      return get_Managers(chosen);
    case 1:
    case 5:
      if (*multiple) return S_OK;
      [[fallthrough]];
    case 2:
    case 6:
      if (FAILED(hr = UserName(&user))) return hr;
      TextValue(user.Get()).Detach(chosen);
      return chosen->vt == VT_BSTR ? S_OK : Error().Raise(E_OUTOFMEMORY);
    default:
      return S_OK;  // without persons they stay as they are
  }
}

// The revision steps of a transition, through the versionable part: a workflow that starts begins a revision, one
// that ends submits it, and a transition that asks for it submits the revision and begins the next. The ending
// submits the revision as the workflow's own step: the client's way to end a working copy refuses a document that
// stands in a workflow, which this one still does until the step is taken.
HRESULT CKSDocumentConfigurableWorkflow::RevisionSteps(IKSWorkflowTransition* transition, bool starting,
                                                       bool ending) {
  HRESULT hr = S_OK;
  if (starting && FAILED(hr = versionable_->CreateWorkingCopy(nullptr))) return FromVersionable(hr);
  if (ending) {
    if (FAILED(hr = versionable_->EndRevision(false, false, true, false, false))) return FromVersionable(hr);
    return S_OK;
  }
  if (starting) return S_OK;
  VARIANT_BOOL newRevision = VARIANT_FALSE;
  if (FAILED(hr = transition->get_CreateNewRevision(&newRevision))) return Error().TakeOver(hr, transition);
  if (newRevision && FAILED(hr = versionable_->EndWorkingCopy(VARIANT_FALSE, VARIANT_TRUE))) {
    return FromVersionable(hr);
  }
  return S_OK;
}

// ---- Entering and executing

HRESULT CKSDocumentConfigurableWorkflow::EnterWorkflow(IKSWorkflowDef* definition, IKSWorkflowState* state,
                                                       BSTR comment, VARIANT* managers) {
  if (!Bound()) return NotBound();
  HRESULT hr = CheckWorkIsolation();
  if (FAILED(hr)) return hr;
  if (!definition && !state) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSWorkflowState> entry(state);
  if (state) {
    LONG type = -1;
    if (FAILED(hr = state->get_Type(&type))) return Error().TakeOver(hr, state);
    if (type != 0) return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
    if (definition) {
      ComPtr<IKSWorkflowDef> owner;
      if (FAILED(hr = DefinitionOf(state, &owner))) return hr;
      BStr ownerId, givenId;
      if (FAILED(hr = owner->get_ID(&ownerId))) return Error().TakeOver(hr, owner.Get());
      if (FAILED(hr = definition->get_ID(&givenId))) return Error().TakeOver(hr, definition);
      if (CvICompare(ownerId.View(), givenId.View()) != 0) return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
    }
  } else if (FAILED(hr = EntryState(definition, &entry))) {
    return hr;
  }
  ComPtr<IKSWorkflowDef> owner;
  if (FAILED(hr = DefinitionOf(entry.Get(), &owner))) return hr;
  LONG managerOption = 0;
  if (FAILED(hr = owner->get_ManagerOption(&managerOption))) return Error().TakeOver(hr, owner.Get());
  BStr user;
  if (FAILED(hr = UserName(&user))) return hr;
  VariantValue me = TextValue(user.Get());
  if (me.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  if (managerOption == 1) {
    if (!KsPersonsGiven(managers)) return Error().Raise(E_INVALIDARG);
    if (FAILED(hr = KsCheckToDoPersonVariant(&Error(), managers, true))) return hr;
  }
  Move move;
  move.entering = true;
  move.state = entry.Get();
  move.comment = comment;
  move.persons = me.Ptr();
  move.managers = managerOption == 1 ? managers : me.Ptr();
  if (FAILED(hr = ApplyState(move))) return Abandon(hr);
  return S_OK;
}

// What a transition may do for the user now: refused unless it leaves the document's state (or, to start a
// workflow, its definition's initial state), the user may take it (a to-do person of the running workflow, or
// holding the right to start one) and its conditions and interlocks let it pass.
struct CKSDocumentConfigurableWorkflow::TransitionCheck {
  bool starting = false;
  bool isManager = true;
  bool several = false;  // the to-do list names more than one person
  LONG managerOption = 0;
  ComPtr<IKSWorkflowState> source;
};

HRESULT CKSDocumentConfigurableWorkflow::CheckTransition(IKSWorkflowTransition* transition, TransitionCheck* check) {
  HRESULT hr = CheckWorkIsolation();
  if (FAILED(hr)) return hr;
  LONG status = 0;
  if (FAILED(hr = ReadStatus(&status))) return hr;
  BStr user;
  if (FAILED(hr = UserName(&user))) return hr;
  check->starting = KsConfigurableMayStart(status);
  if (KsConfigurableRunning(status)) {
    BStr persons, bosses;
    BOOL listed = FALSE, several = FALSE, boss = FALSE;
    if (FAILED(hr = GetPropertyString(kIdsWfToDoPerson, &persons))) return hr;
    if (FAILED(hr = KsIsNameInList(&Error(), user.Get(), persons.Get() ? persons.Get() : u"", &listed, &several))) {
      return hr;
    }
    // Only a to-do person moves a running workflow; a manager who is none reroutes instead.
    if (!listed) return Error().Raise(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION);
    check->several = several != FALSE;
    if (FAILED(hr = GetPropertyString(kIdsWfManager, &bosses))) return hr;
    if (FAILED(hr = KsIsNameInList(&Error(), user.Get(), bosses.Get() ? bosses.Get() : u"", &boss, nullptr))) {
      return hr;
    }
    check->isManager = boss != FALSE;
    if (FAILED(hr = GetCurrentState(&check->source))) return hr;
  } else if (check->starting) {
    if (FAILED(hr = CheckPrivilege(kKsStartWorkflowPrivilege, 0, E_ACCESSDENIED))) return hr;
    ComPtr<IKSWorkflowDef> definition;
    if (FAILED(hr = DefinitionOf(transition, &definition))) return hr;
    if (FAILED(hr = definition->get_ManagerOption(&check->managerOption))) {
      return Error().TakeOver(hr, definition.Get());
    }
    // A workflow starts from its definition's initial state (there is one at most).
    ComPtr<IDispatch> from;
    if (FAILED(hr = transition->get_SourceState(&from))) return Error().TakeOver(hr, transition);
    if (!from) return Error().Raise(KSEDM_E_INVALIDWORKFLOWTRANSITION);
    if (FAILED(hr = Error().Ask(from.Get(), IID_IKSWorkflowState, check->source.ReleaseAndGetAddressOf()))) return hr;
    LONG type = 0;
    if (FAILED(hr = check->source->get_Type(&type))) return Error().TakeOver(hr, check->source.Get());
    if (type != kInitialType) return Error().Raise(KSEDM_E_INVALIDWORKFLOWTRANSITION);
  } else {
    BStr name;
    PersistentObject()->GetDisplayName(&name);
    return Error().Raise(KSEDM_E_CANNOTSTARTCONFIGURABLEWORKFLOW, 0, name.Get() ? name.Get() : u"?");
  }
  bool leaves = false;
  if (FAILED(hr = CKSWorkflowState::IsOutgoingTransition(*this, check->source.Get(), transition, &leaves))) return hr;
  if (!leaves) return Error().Raise(KSEDM_E_INVALIDWORKFLOWTRANSITION);
  bool available = false;
  if (FAILED(hr = IsAvailable(transition, check->isManager, &available))) return hr;
  return available ? S_OK : Error().Raise(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION);
}

HRESULT CKSDocumentConfigurableWorkflow::GetTransitionAvailability(IKSWorkflowTransition* transition,
                                                                   LONG* availability) {
  return Error().Guard([&]() -> HRESULT {
    if (!availability) return Error().Raise(E_POINTER);
    *availability = 0;
    if (!Bound()) return NotBound();
    if (!transition) return Error().Raise(E_INVALIDARG);
    TransitionCheck check;
    HRESULT hr = CheckTransition(transition, &check);
    if (FAILED(hr) || check.starting) return hr;
    bool consensus = false;
    if (FAILED(hr = CKSWorkflowState::IsConsensusTransition(*this, check.source.Get(), transition, &consensus))) {
      return hr;
    }
    // A consensus transition others still have to take (1), or one the user is the last to take (2).
    if (consensus) *availability = check.several ? 1 : 2;
    return S_OK;
  });
}

HRESULT CKSDocumentConfigurableWorkflow::ExecuteTransition(IKSWorkflowTransition* transition, BSTR comment,
                                                           VARIANT* toDoPersons, VARIANT* managers) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!transition) return Error().Raise(E_INVALIDARG);
    TransitionCheck check;
    HRESULT hr = CheckTransition(transition, &check);
    if (FAILED(hr)) return hr;
    const bool starting = check.starting;
    const LONG managerOption = check.managerOption;
    ComPtr<IKSWorkflowState>& source = check.source;
    BStr user;
    if (FAILED(hr = UserName(&user))) return hr;

    if (!starting) {
      bool consensus = false;
      if (FAILED(hr = CKSWorkflowState::IsConsensusTransition(*this, source.Get(), transition, &consensus))) {
        return hr;
      }
      if (consensus) {
        bool allDone = false;
        if (FAILED(hr = RemoveCurrentUserFromToDo(&allDone))) return Abandon(hr);
        if (!allDone) {
          BStr name;
          if (FAILED(hr = transition->get_DisplayName(&name))) return Abandon(Error().TakeOver(hr, transition));
          if (FAILED(hr = WriteLogEntry(kIdsLogConsensusPending, name.Get(), comment))) return Abandon(hr);
          return S_OK;  // the document waits in its state for the other to-do persons
        }
      }
    } else if (managerOption == 1) {
      if (!KsPersonsGiven(managers)) return Error().Raise(E_INVALIDARG);
      if (FAILED(hr = KsCheckToDoPersonVariant(&Error(), managers, true))) return hr;
    }

    ComPtr<IKSWorkflowState> target;
    if (FAILED(hr = TargetOf(transition, &target))) return Abandon(hr);
    LONG targetType = 0;
    if (FAILED(hr = target->get_Type(&targetType))) return Abandon(Error().TakeOver(hr, target.Get()));
    const bool ending = targetType == kEndType;
    VariantValue me = TextValue(user.Get());
    if (me.Type() != VT_BSTR) return Abandon(Error().Raise(E_OUTOFMEMORY));
    // The managers of a workflow that starts: named by the caller, or the user who starts it.
    const VARIANT* newManagers = starting ? (managerOption == 1 ? managers : me.Ptr()) : managers;
    VariantValue chosen;
    bool multiple = false;
    VARIANT noManagers;
    noManagers.vt = VT_EMPTY;
    if (FAILED(hr = ChoosePersons(target.Get(), starting, toDoPersons, newManagers ? *newManagers : noManagers,
                                  chosen.Ptr(), &multiple))) {
      return Abandon(hr);
    }

    if (FAILED(hr = RevisionSteps(transition, starting, ending))) return Abandon(hr);
    Move move;
    move.entering = starting;
    move.state = target.Get();
    move.ending = ending;
    move.comment = comment;
    move.persons = chosen.Ptr();
    move.managers = newManagers;
    move.joinPersons = multiple;
    if (FAILED(hr = ApplyState(move))) return Abandon(hr);
    if (FAILED(hr = ApplyAssignments(target.Get())) || FAILED(hr = ApplyAssignments(transition))) return Abandon(hr);
    return S_OK;
  });
}

// ---- The state change

HRESULT CKSDocumentConfigurableWorkflow::WriteStateLink(IKSWorkflowState* state, bool ending) {
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  HRESULT hr = S_OK;
  if (!ending) {
    BStr id;
    if (FAILED(hr = state->get_ID(&id))) return Error().TakeOver(hr, state);
    value = TextValue(id.Get());
    if (value.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  }
  BStr item(kKsWorkflowStateAttribute);
  if (!item.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = PersistentObject()->SetAttribute(kOwnObject, kStateEffectivity, item.Get(), value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSDocumentConfigurableWorkflow::WriteStart(bool entering) {
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  if (entering) {
    value.Ptr()->vt = VT_DATE;
    value.Ptr()->date = KsNowAsDate();
  }
  BStr item(kStartItem);
  if (!item.Get()) return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = PersistentObject()->SetAttribute(kOwnObject, kStartEffectivity, item.Get(), value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSDocumentConfigurableWorkflow::WriteIconIndex(IKSWorkflowState* state) {
  LONG icon = -1;
  HRESULT hr = state->get_DocIconIndex(&icon);
  if (FAILED(hr)) return Error().TakeOver(hr, state);
  VariantValue value;
  value.Ptr()->vt = VT_NULL;
  if (icon != -1) {
    value.Ptr()->vt = VT_I4;
    value.Ptr()->lVal = icon;
  }
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  if (FAILED(hr = KsPropertyPathOfText(Error(), kFileSystemSet, kIconProperty, &path, &elementType, &local))) {
    return hr;
  }
  hr = PersistentObject()->SetAttribute(local, elementType, path.Get(), value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

// Moves the document into move.state. The caller marks the transaction for rollback when this fails, so a
// workflow that ends is never left half released.
HRESULT CKSDocumentConfigurableWorkflow::ApplyState(const Move& move) {
  IKSWorkflowState* state = move.state;
  HRESULT hr = WriteStateLink(state, move.ending);
  if (FAILED(hr)) return hr;
  if ((move.entering || move.ending) && FAILED(hr = WriteStart(move.entering))) return hr;
  if (move.entering && KsPersonsGiven(move.managers)) {
    BStr list;
    if (FAILED(hr = KsJoinToDoPersons(&Error(), move.managers, &list))) return hr;
    if (FAILED(hr = PutPropertyString(kIdsWfManager, list.Get()))) return hr;
  }
  if (!move.ending) {
    LONG access = -1;
    if (FAILED(hr = state->get_AccessType(&access))) return Error().TakeOver(hr, state);
    if (access < 0 || access > 2) return Error().Raise(E_UNEXPECTED);
    if (FAILED(hr = PutPropertyLong(kIdsWfStatus, kConfigurableRunning[access]))) return hr;
    if (FAILED(hr = WriteIconIndex(state))) return hr;
    if (KsPersonsGiven(move.persons)) {
      BStr first, list;
      if (FAILED(hr = KsGetFirstToDoPerson(&Error(), move.persons, &first))) return hr;
      if (move.joinPersons && FAILED(hr = KsJoinToDoPersons(&Error(), move.persons, &list))) return hr;
      if (FAILED(hr = PutPropertyString(kIdsWfToDoPerson, move.joinPersons ? list.Get() : first.Get()))) return hr;
      if (FAILED(hr = versionable_->SetUnderRevisionBy(first.Get()))) return FromVersionable(hr);
    }
  }
  BStr statusText, action, name;
  if (FAILED(hr = state->get_DocStatusText(&statusText)) || FAILED(hr = state->get_DisplayName(&name)) ||
      FAILED(hr = state->get_DocToDoAction(&action))) {
    return Error().TakeOver(hr, state);
  }
  const OLECHAR* shown = statusText.Get() && *statusText.Get() ? statusText.Get() : name.Get();
  if (FAILED(hr = WriteText(kIdsWfStatusText, shown ? shown : u""))) return hr;
  if (FAILED(hr = WriteText(kIdsWfToDoAction, action.Get() ? action.Get() : u""))) return hr;
  const UINT textId = move.entering ? kIdsLogEntered : move.ending ? kIdsLogReleased : kIdsLogMoved;
  if (FAILED(hr = WriteLogEntry(textId, name.Get(), move.comment))) return hr;
  if (!move.ending) return S_OK;
  if (FAILED(hr = PutPropertyLong(kIdsWfStatus, kReleased))) return hr;
  if (FAILED(hr = WriteText(kIdsWfToDoPerson, nullptr))) return hr;
  if (FAILED(hr = versionable_->SetUnderRevisionBy(nullptr))) return FromVersionable(hr);
  return WriteText(kIdsWfManager, nullptr);
}

// The revision for log lines: "Revision <number>" when the document's type numbers its revisions, else "".
HRESULT CKSDocumentConfigurableWorkflow::RevisionText(BSTR* text) {
  *text = nullptr;
  ComPtr<IUnknown> type;
  HRESULT hr = versionable_->GetDocumentType(&type);
  if (FAILED(hr)) return FromVersionable(hr);
  LONG system = 0;
  if (type) {
    ComPtr<IKSExtendedObject> typeObject;
    if (FAILED(hr = Error().Ask(type.Get(), IID_IKSExtendedObject, typeObject.ReleaseAndGetAddressOf()))) return hr;
    BStr path;
    if (FAILED(hr = KsPropertyPathOfText(Error(), kDocumentTypeSet, u"_PET2_LOCAL_VNSYSTEM", &path, nullptr,
                                         nullptr))) {
      return hr;
    }
    VariantValue read;
    if (FAILED(hr = typeObject->GetAttribute(path.Get(), read.Ptr()))) return Error().TakeOver(hr, typeObject.Get());
    if (read.Type() == VT_I4) system = read.Get().lVal;
  }
  BStr number;
  if (system && FAILED(hr = versionable_->get_VersionNr(&number))) return FromVersionable(hr);
  if (!number.Get() || !*number.Get()) {
    *text = SysAllocString(u"");
    return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  BStr word;
  if (FAILED(hr = KsLoadEdmString(Error(), kIdsRevisionWord, &word))) return hr;
  *text = SysAllocString(Fill(word.View(), {number.View()}).c_str());
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// One line of the document's workflow log through the fixed workflow (which puts the time stamp before it): the
// text of textId filled with the revision, the acting user and insert, then ": " and the comment. The comment
// becomes the document's last comment.
HRESULT CKSDocumentConfigurableWorkflow::WriteLogEntry(UINT textId, const OLECHAR* insert, BSTR comment) {
  BStr user, revision, format;
  HRESULT hr = UserName(&user);
  if (FAILED(hr) || FAILED(hr = RevisionText(&revision)) || FAILED(hr = KsLoadEdmString(Error(), textId, &format))) {
    return hr;
  }
  const std::u16string line =
      Fill(format.View(), {revision.View(), user.View(), View(insert)}) + u": " + std::u16string(View(comment));
  ComPtr<IKSDocumentWorkFlow4> fixed;
  if (FAILED(hr = Error().Ask(static_cast<IKSDocumentConfigurableWorkflow2*>(this), IID_IKSDocumentWorkFlow4,
                              fixed.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  BStr text(line.c_str());
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr = fixed->AddLogEntry(text.Get()))) return Error().TakeOver(hr, fixed.Get());
  return PutPropertyString(kIdsWfComment, comment ? comment : u"");
}

// Takes the user off the to-do persons of a consensus transition; *allDone when nobody remains (the list is then
// left for the state change to replace).
HRESULT CKSDocumentConfigurableWorkflow::RemoveCurrentUserFromToDo(bool* allDone) {
  *allDone = false;
  BStr user, list;
  HRESULT hr = UserName(&user);
  if (FAILED(hr) || FAILED(hr = GetPropertyString(kIdsWfToDoPerson, &list))) return hr;
  if (!list.Get() && !(list = BStr(u"")).Get()) return Error().Raise(E_OUTOFMEMORY);
  BSTR remaining = list.Detach();
  hr = KsRemoveToDoPerson(&Error(), user.Get(), &remaining);
  BStr kept;
  kept.Attach(remaining);
  if (FAILED(hr)) return hr;
  if (!*kept.Get()) {
    *allDone = true;
    return S_OK;
  }
  if (FAILED(hr = PutPropertyString(kIdsWfToDoPerson, kept.Get()))) return hr;
  const std::u16string first = KsSplitPersonList(kept.View()).front();
  hr = versionable_->SetUnderRevisionBy(first.c_str());
  return FAILED(hr) ? FromVersionable(hr) : S_OK;
}

// Writes the property assignments of owner (a state or a transition) onto the document, as a project folder takes
// them: every value made first (placeholders replaced, converted to its property's type), then written in order;
// the first failure fails the transition.
HRESULT CKSDocumentConfigurableWorkflow::ApplyAssignments(IUnknown* owner) {
  return CICProjectWorkflow::ApplyPropertyAssignments(*this, PersistentObject(), owner);
}

}  // namespace edm
