// The transition side of the project workflow: which transitions the caller may execute now, testing and executing
// one, and testing an interlock filter for the folder.
//
// A transition of a running project is its managers' to execute; starting needs "_WF_STARTWORKFLOW". A workflow is
// always started from the initial state of the folder's own project workflow: a transition of another definition
// does not leave it and is refused, so a folder never runs a state of a definition that is not its project's.
#include "workflow/CICProjectWorkflow.h"

#include "CICProjectWorkflowDef.h"
#include "CICProjectWorkflowState.h"
#include "CKSTransitionAvailability.h"
#include "workflow/CKSWorkflowInterlockEvaluator.h"
#include "workflow/KsDocumentInterlockSites.h"
#include "KsRepositoryConditionMatcher.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsTableViews.h"
#include "edm/KsTextRules.h"
#include "workflow/KsToDoPersons.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <string>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kStartPrivilege[] = u"_WF_STARTWORKFLOW";
constexpr OLECHAR kManager[] = u"_PET2_LOCAL_MANAGER";
constexpr LONG kNotStarted = 0, kRunning = 4096, kRunningToo = 4160;
constexpr LONG kEndType = 2;

// The object an item of a live collection holds, or null.
IUnknown* ObjectOf(const VARIANT& item) {
  if (item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN) return item.punkVal;
  if (item.vt == (VT_DISPATCH | VT_BYREF) || item.vt == (VT_UNKNOWN | VT_BYREF)) {
    return item.ppunkVal ? *item.ppunkVal : nullptr;
  }
  return nullptr;
}

}  // namespace

// ---- Admission and availability

// Who calls and from which state: starting (status 0) from the initial state of the folder's project workflow,
// admitted with "_WF_STARTWORKFLOW"; in workflow from the current state, admitted when a manager.
HRESULT CICProjectWorkflow::Admit(IICProjectWorkflowTransition2* /*transition*/, Admission* admission) {
  ComPtr<IICProjectWorkflowDef> definition;
  HRESULT hr = ProjectWorkflowDef(definition);
  if (FAILED(hr)) return hr;
  LONG status = 0;
  if (FAILED(hr = ReadStatus(&status))) return hr;
  if (status == kNotStarted) {
    admission->starting = true;
    int granted = 0;
    if (FAILED(hr = IsPrivilegeGranted(kStartPrivilege, 0, &granted))) return hr;
    admission->admitted = granted != 0;
    hr = static_cast<CICProjectWorkflowDef*>(definition.Get())
             ->GetInitialState(admission->source.ReleaseAndGetAddressOf());
    return FAILED(hr) ? Error().TakeOver(hr, definition.Get()) : S_OK;
  }
  if (status != kRunning && status != kRunningToo) {
    BStr name;
    FolderName(&name);
    return Error().Raise(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW, 0, name.Get());
  }
  if (FAILED(hr = IsManager(&admission->admitted, &admission->severalManagers))) return hr;
  return CurrentState(admission->source);
}

HRESULT CICProjectWorkflow::IsTransitionAvailable(IUnknown* transition, bool* available) {
  *available = false;
  ComPtr<IICProjectWorkflowTransition2> typed;
  HRESULT hr = Error().Ask(transition, IID_IICProjectWorkflowTransition2, typed.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The folder's repository evaluates the conditions and the interlocks' queries; interlocks are looked up at the
  // folder itself (location 1) and the projects above it (0 and 2). The starter or a manager may override
  // conditions.
  KsRepositoryConditionMatcher matcher(*this, Owner());
  KsDocumentInterlockSites sites(*this, Owner(), true);
  CKSTransitionAvailability availability(Error(), matcher, sites);
  return availability.IsTransitionAvailable(typed.Get(), true, available);
}

HRESULT CICProjectWorkflow::CheckTransition(IICProjectWorkflowTransition2* transition, Admission* admission) {
  HRESULT hr = Admit(transition, admission);
  if (FAILED(hr)) return hr;
  if (!admission->admitted) {
    if (admission->starting) return CheckPrivilege(kStartPrivilege, 0, E_ACCESSDENIED);  // raises the refusal
    return Error().Raise(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION);
  }
  bool leaves = false;
  if (FAILED(hr = CICProjectWorkflowState::IsOutgoingTransition(*this, admission->source.Get(), transition, &leaves))) {
    return hr;
  }
  if (!leaves) return Error().Raise(KSEDM_E_INVALIDWORKFLOWTRANSITION);
  bool available = false;
  if (FAILED(hr = IsTransitionAvailable(transition, &available))) return hr;
  return available ? S_OK : Error().Raise(KSEDM_E_NOTAVAILABLEWORKFLOWTRANSITION);
}

// ---- The operations

HRESULT CICProjectWorkflow::GetAvailableTransitions(IDispatch** transitions) {
  return Error().Guard([&]() -> HRESULT {
    if (!transitions) return Error().Raise(E_POINTER);
    *transitions = nullptr;
    if (!Bound()) return NotBound();
    Admission admission;
    HRESULT hr = Admit(nullptr, &admission);
    if (FAILED(hr)) return hr;
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &view))) return hr;
    if (!admission.admitted) return Error().Ask(view.Get(), IID_IDispatch, transitions);  // none is the caller's
    ComPtr<IDispatch> leavingList;
    if (FAILED(hr = admission.source->get_Transitions(0, &leavingList))) {
      return Error().TakeOver(hr, admission.source.Get());
    }
    ComPtr<IKSTableViewCollectionBase> leaving;
    if (FAILED(hr = Error().Ask(leavingList.Get(), IID_IKSTableViewCollectionBase, leaving.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    LONG count = 0;
    if (FAILED(hr = leaving->get_Count(&count))) return Error().TakeOver(hr, leaving.Get());
    ComPtr<IKSTableViewCollectionWrite> rows;
    if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionWrite, rows.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    for (LONG i = 0; i < count; ++i) {
      VariantValue index(i), item;
      if (FAILED(hr = leaving->Item(index.Get(), item.Ptr()))) return Error().TakeOver(hr, leaving.Get());
      IUnknown* object = ObjectOf(item.Get());
      if (!object) return Error().Raise(E_UNEXPECTED);
      ComPtr<IICProjectWorkflowTransition2> transition;
      if (FAILED(hr = Error().Ask(object, IID_IICProjectWorkflowTransition2, transition.ReleaseAndGetAddressOf()))) {
        return hr;
      }
      bool available = false;
      if (FAILED(hr = IsTransitionAvailable(transition.Get(), &available))) return hr;
      if (!available) continue;
      BStr id;
      GUID objectId{};
      if (FAILED(hr = transition->get_ID(&id))) return Error().TakeOver(hr, transition.Get());
      if (FAILED(hr = GetSection()->IdFromString(id.Get(), &objectId))) return Error().TakeOver(hr, GetSection());
      VARIANT none;
      none.vt = VT_ERROR;
      none.scode = DISP_E_PARAMNOTFOUND;
      if (FAILED(hr = rows->AddEntry(0, GUID{}, 0, objectId, none, none))) return Error().TakeOver(hr, rows.Get());
    }
    return Error().Ask(view.Get(), IID_IDispatch, transitions);
  });
}

HRESULT CICProjectWorkflow::GetTransitionAvailability(IICProjectWorkflowTransition2* transition,
                                                      LONG* availability) {
  return Error().Guard([&]() -> HRESULT {
    if (!availability) return Error().Raise(E_POINTER);
    *availability = 0;
    if (!Bound()) return NotBound();
    if (!transition) return Error().Raise(E_INVALIDARG);
    Admission admission;
    HRESULT hr = CheckTransition(transition, &admission);
    if (FAILED(hr) || admission.starting) return hr;
    bool consensus = false;
    if (FAILED(hr = CICProjectWorkflowState::IsConsensusTransition(*this, admission.source.Get(), transition,
                                                                   &consensus))) {
      return hr;
    }
    // A consensus transition other managers still have to take (1), or one the caller is the last to take (2).
    if (consensus) *availability = admission.severalManagers ? 1 : 2;
    return S_OK;
  });
}

HRESULT CICProjectWorkflow::ExecuteTransition(IICProjectWorkflowTransition2* transition, BSTR comment,
                                              VARIANT managers) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!transition) return Error().Raise(E_INVALIDARG);
    Admission admission;
    HRESULT hr = CheckTransition(transition, &admission);
    if (FAILED(hr)) return hr;
    const bool starting = admission.starting;
    BStr user;
    if (FAILED(hr = UserName(&user))) return hr;
    LONG managerOption = 0;
    if (starting) {
      ComPtr<IICProjectWorkflowDef> definition;
      if (FAILED(hr = ProjectWorkflowDef(definition))) return hr;
      if (FAILED(hr = definition->get_ManagerOption(&managerOption))) return Error().TakeOver(hr, definition.Get());
      if (managerOption == 1 && FAILED(hr = CheckManagersGiven(managers))) return hr;
    } else {
      bool consensus = false;
      if (FAILED(hr = CICProjectWorkflowState::IsConsensusTransition(*this, admission.source.Get(), transition,
                                                                     &consensus))) {
        return hr;
      }
      if (consensus) {
        BStr list;
        if (FAILED(hr = ReadText(kManager, &list))) return hr;
        BSTR remaining = list.Detach();
        hr = KsRemoveToDoPerson(&Error(), user.Get(), &remaining);
        BStr kept;
        kept.Attach(remaining);
        if (FAILED(hr)) return hr;
        if (kept.Get() && *kept.Get()) {
          // The project waits in its state for the other managers.
          return FAILED(hr = WriteText(kManager, kept.Get())) ? Abandon(hr) : S_OK;
        }
      }
    }
    ComPtr<IDispatch> targetObject;
    if (FAILED(hr = transition->get_TargetState(&targetObject))) return Error().TakeOver(hr, transition);
    if (!targetObject) return Error().Raise(E_UNEXPECTED);
    ComPtr<IICProjectWorkflowState> target;
    if (FAILED(hr = Error().Ask(targetObject.Get(), IID_IICProjectWorkflowState, target.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    LONG type = 0;
    if (FAILED(hr = target->get_Type(&type))) return Error().TakeOver(hr, target.Get());
    VariantValue me(user.Get() ? user.Get() : u"");
    if (me.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
    Move move;
    move.starting = starting;
    move.state = target.Get();
    move.ending = type == kEndType;
    move.comment = comment;
    move.managers = starting && managerOption == 0 ? me.Ptr() : &managers;
    if (FAILED(hr = ApplyState(move)) ||
        FAILED(hr = ApplyPropertyAssignments(*this, PersistentObject(), target.Get())) ||
        FAILED(hr = ApplyPropertyAssignments(*this, PersistentObject(), transition))) {
      return Abandon(hr);
    }
    return S_OK;
  });
}

// ---- Interlocks

HRESULT CICProjectWorkflow::CheckWorkflowInterlock(IDispatch* filter, IDispatch** failing, VARIANT_BOOL* blocked) {
  return Error().Guard([&]() -> HRESULT {
    if (!blocked) return Error().Raise(E_POINTER);
    *blocked = VARIANT_FALSE;
    if (failing) *failing = nullptr;
    if (!filter) return Error().Raise(E_INVALIDARG);
    // The evaluation runs in the folder's section: an unbound part has none.
    if (!Bound()) return NotBound();
    ComPtr<IICWorkflowInterlockFilter> interlocks;
    HRESULT hr = Error().Ask(filter, IID_IICWorkflowInterlockFilter, interlocks.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    KsDocumentInterlockSites sites(*this, Owner(), true);
    CKSWorkflowInterlockEvaluator evaluator(Error(), sites, interlocks.Get());
    bool passed = false;
    if (FAILED(hr = evaluator.Evaluate(&passed))) return hr;
    *blocked = passed ? VARIANT_FALSE : VARIANT_TRUE;
    if (!failing) return S_OK;
    if (passed) {
      ComPtr<IKSTableViewROCollection> view;
      if (FAILED(hr = KsGetTableViewCollection(this, GetSection(), &view))) return hr;
      return Error().Ask(view.Get(), IID_IDispatch, failing);
    }
    return FailingInterlocks(interlocks.Get(), failing);
  });
}

// The ID of the persistent object a model object wraps.
HRESULT CICProjectWorkflow::IdOfModel(IUnknown* model, GUID* id) {
  ComPtr<IKSObject> stored;
  HRESULT hr = KsGetPersistentObjectInterface(this, model, &stored);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(stored->GetID(id), stored.Get());
}

// The interlocks of the project's definition named by the conditions of filter that the project does not pass, each
// once.
HRESULT CICProjectWorkflow::FailingInterlocks(IDispatch* filter, IDispatch** failing) {
  ComPtr<IICProjectWorkflowState> current;
  HRESULT hr = CurrentState(current);
  ComPtr<IICProjectWorkflowDef> definition;
  if (SUCCEEDED(hr)) hr = DefinitionOf(current.Get(), definition);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> projectObject;
  if (FAILED(hr = definition->get_ProjectDefinition(&projectObject))) return Error().TakeOver(hr, definition.Get());
  ComPtr<IICProjectDefinition> project;
  if (FAILED(hr = Error().Ask(projectObject.Get(), IID_IICProjectDefinition, project.ReleaseAndGetAddressOf()))) {
    return hr;
  }
  ComPtr<IKSTableViewCollection> defined;
  if (FAILED(hr = project->get_WorkflowInterlocks(&defined))) return Error().TakeOver(hr, project.Get());
  ComPtr<IICWorkflowInterlockFilter> interlocks;
  if (FAILED(hr = Error().Ask(filter, IID_IICWorkflowInterlockFilter, interlocks.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSTableViewCollection> conditions;
  if (FAILED(hr = interlocks->get_Conditions(&conditions))) return Error().TakeOver(hr, interlocks.Get());
  LONG count = 0;
  if (FAILED(hr = conditions->get_Count(&count))) return Error().TakeOver(hr, conditions.Get());
  // A collection that takes items: it holds the very interlock objects that were evaluated.
  constexpr LONG kItemsCollection = 0;
  ComPtr<IUnknown> view;
  if (FAILED(hr = GetSection()->CreateTableViewCollection(kItemsCollection, &view))) {
    return Error().TakeOver(hr, GetSection());
  }
  ComPtr<IKSTableViewCollection> list;
  if (FAILED(hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, list.ReleaseAndGetAddressOf()))) return hr;
  KsDocumentInterlockSites sites(*this, Owner(), true);
  CKSWorkflowInterlockEvaluator evaluator(Error(), sites, nullptr);
  std::vector<std::u16string> listed;
  for (LONG i = 0; i < count; ++i) {
    VariantValue index(i), item;
    if (FAILED(hr = conditions->Item(index.Get(), item.Ptr()))) return Error().TakeOver(hr, conditions.Get());
    IUnknown* object = ObjectOf(item.Get());
    if (!object) return Error().Raise(E_POINTER);
    ComPtr<IICWorkflowInterlockCondition> condition;
    if (FAILED(hr = Error().Ask(object, IID_IICWorkflowInterlockCondition, condition.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    BStr name;
    if (FAILED(hr = condition->get_InterlockName(&name))) return Error().TakeOver(hr, condition.Get());
    bool seen = false;
    for (const std::u16string& done : listed) seen = seen || CvICompare(done, name.View()) == 0;
    if (seen) continue;
    // Each named interlock is evaluated here once more, and the object that holds that outcome is the one listed:
    // a client reads from it why the project is blocked (a wrapper opened afresh knows of no evaluation).
    LONG location = 0;
    VARIANT_BOOL defaultResult = VARIANT_FALSE;
    if (FAILED(hr = condition->get_InterlockLocation(&location)) ||
        FAILED(hr = condition->get_DefaultResult(&defaultResult))) {
      return Error().TakeOver(hr, condition.Get());
    }
    bool passed = false;
    LONG reason = 0;
    ComPtr<IKSWorkflowInterlock> evaluated;
    if (FAILED(hr = evaluator.EvaluateForFolder(name.Get(), location, defaultResult != VARIANT_FALSE, &passed,
                                                &reason, evaluated.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    if (passed || !evaluated) continue;
    VariantValue key(name.Get() ? name.Get() : u""), found;
    if (FAILED(defined->Item(key.Get(), found.Ptr()))) {
      Error().ClearErrorInfo();  // an interlock of another project: not this definition's to list
      continue;
    }
    IUnknown* interlock = ObjectOf(found.Get());
    if (!interlock) return Error().Raise(E_POINTER);
    GUID definedId{}, evaluatedId{};
    if (FAILED(hr = IdOfModel(interlock, &definedId)) || FAILED(hr = IdOfModel(evaluated.Get(), &evaluatedId))) {
      return hr;
    }
    if (definedId != evaluatedId) continue;  // the name found at another project: not this definition's
    VariantValue entry, none;
    entry.Ptr()->vt = VT_DISPATCH;
    entry.Ptr()->pdispVal = evaluated.Get();
    evaluated->AddRef();
    none.Ptr()->vt = VT_ERROR;
    none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    if (FAILED(hr = list->Add(entry.Get(), key.Get(), none.Get(), none.Get()))) {
      return Error().TakeOver(hr, list.Get());
    }
    listed.emplace_back(name.View());
  }
  return Error().Ask(view.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IKSTableViewROCollection**>(failing));
}

}  // namespace edm
