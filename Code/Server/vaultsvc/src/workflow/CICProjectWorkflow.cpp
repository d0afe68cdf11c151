// The project workflow part: its making, interface routing, what it reads of the folder, the state change, and
// starting, rerouting and changing the managers.
#include "workflow/CICProjectWorkflow.h"

#include "CICProjectWorkflowDef.h"
#include "KsModelIds.h"
#include "edm/KsNowAsDate.h"
#include "KsPropertyNames.h"
#include "edm/KsTextRules.h"
#include "workflow/KsToDoPersons.h"
#include "workflow/KsWorkflowIds.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsFolder.h>

#include <new>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kProjectSet[] = u"KSProjectWorkflowPropertySet";
constexpr OLECHAR kStatus[] = u"_PET2_LOCAL_STATUS";
constexpr OLECHAR kManager[] = u"_PET2_LOCAL_MANAGER";
constexpr OLECHAR kStatusText[] = u"_PET2_LOCAL_STATUSTEXT";
constexpr OLECHAR kToDoAction[] = u"_PET2_LOCAL_TODOACTION";
constexpr OLECHAR kComment[] = u"_PET2_LOCAL_COMMENT";
constexpr OLECHAR kStateItem[] = u"__WORKFLOW_STATE";
constexpr OLECHAR kStartItem[] = u"__WORKFLOW_START";
constexpr OLECHAR kStartPrivilege[] = u"_WF_STARTWORKFLOW";
constexpr OLECHAR kChangeManagerPrivilege[] = u"_WF_CHANGEMANAGER";
constexpr OLECHAR kReroutePrivilege[] = u"_PROJECT_WORKFLOW_REROUTE_WITHIN";
constexpr LONG kOwnObject = 1;
constexpr LONG kStateEffectivity = 3;
constexpr LONG kStartEffectivity = 5;
constexpr LONG kNotStarted = 0, kFinished = 1, kRunning = 4096, kRunningToo = 4160;
constexpr LONG kOrdinaryType = 0;

bool Running(LONG status) { return status == kRunning || status == kRunningToo; }

}  // namespace

CICProjectWorkflow::CICProjectWorkflow(IUnknown* owner, IUnknown* module)
    : CKSWorkflowPart(owner, module, kIdsProjectWorkflowPropertySet, KSEDM_E_FOLDERNOTINITIALIZED) {
  InitModelClass(IID_IICProjectWorkflow, static_cast<IICProjectWorkflow4*>(this));
}

HRESULT CICProjectWorkflow::Create(CKSError& callerError, IUnknown* owner, IUnknown* module,
                                   CICProjectWorkflow** part) {
  if (!part) return callerError.Raise(E_POINTER);
  *part = nullptr;
  if (!owner) return callerError.Raise(E_INVALIDARG);
  *part = new (std::nothrow) CICProjectWorkflow(owner, module);
  return *part ? S_OK : callerError.Raise(E_OUTOFMEMORY);
}

HRESULT CICProjectWorkflow::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IUnknown is the folder's: the part is a face of the folder, not an object of its own.
  if (riid == IID_IDispatch || riid == IID_IICProjectWorkflow || riid == IID_IICProjectWorkflow2 ||
      riid == IID_IICProjectWorkflow3 || riid == IID_IICProjectWorkflow4) {
    *ppv = static_cast<IICProjectWorkflow4*>(this);
  } else if (riid == IID_IPersistKSObject) {
    *ppv = static_cast<IPersistKSObject*>(this);
  } else if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) {
    return CKSBase::QueryInterface(riid, ppv);  // the part's failures are described by its own error object
  } else {
    return Owner()->QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- Helpers

HRESULT CICProjectWorkflow::Abandon(HRESULT hr) {
  if (GetSection()) GetSection()->Abort();  // nothing of a half-made change is kept
  return hr;
}

HRESULT CICProjectWorkflow::ReadValue(const OLECHAR* name, VARIANT* value) {
  BStr path;
  BOOL local = FALSE;
  HRESULT hr = KsPropertyPathOfText(Error(), kProjectSet, name, &path, nullptr, &local);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->GetAttributeEx(local, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CICProjectWorkflow::WriteValue(const OLECHAR* name, const VARIANT& value) {
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  HRESULT hr = KsPropertyPathOfText(Error(), kProjectSet, name, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->SetAttribute(local, elementType, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CICProjectWorkflow::WriteText(const OLECHAR* name, const OLECHAR* text) {
  VariantValue value(text ? text : u"");
  if (value.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  return WriteValue(name, value.Get());
}

HRESULT CICProjectWorkflow::ReadText(const OLECHAR* name, BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!Bound()) return NotBound();
  VariantValue value;
  HRESULT hr = ReadValue(name, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_BSTR) {
    VARIANT out;
    value.Detach(&out);
    *text = out.bstrVal;
    return S_OK;
  }
  if (value.Type() != VT_NULL && value.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(u"");
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CICProjectWorkflow::ReadStatus(LONG* status) {
  *status = kNotStarted;
  VariantValue value;
  HRESULT hr = ReadValue(kStatus, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_I4) *status = value.Get().lVal;
  return S_OK;
}

HRESULT CICProjectWorkflow::UserName(BSTR* user) {
  HRESULT hr = GetSection()->get_User(user);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CICProjectWorkflow::FolderName(BSTR* name) {
  if (FAILED(PersistentObject()->GetDisplayName(name)) || !*name) *name = SysAllocString(u"?");
  return *name ? S_OK : E_OUTOFMEMORY;
}

// The project workflow definition of the folder's project definition; KSEDM_E_NOTAPROJECTFOLDER for a folder that
// is none (the folder's own error).
HRESULT CICProjectWorkflow::ProjectWorkflowDef(ComPtr<IICProjectWorkflowDef>& definition) {
  definition.Reset();
  ComPtr<IKSFolder> folder;
  HRESULT hr = Error().Ask(Owner(), IID_IKSFolder, folder.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> project;
  if (FAILED(hr = folder->get_ProjectDefinition(&project))) return Error().TakeOver(hr, folder.Get());
  ComPtr<IICProjectDefinition> typed;
  if (FAILED(hr = Error().Ask(project.Get(), IID_IICProjectDefinition, typed.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = typed->get_WorkflowDef(definition.ReleaseAndGetAddressOf()))) return Error().TakeOver(hr, typed.Get());
  return definition ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CICProjectWorkflow::CurrentState(ComPtr<IICProjectWorkflowState>& state) {
  state.Reset();
  ComPtr<IICProjectWorkflowDef> definition;
  HRESULT hr = ProjectWorkflowDef(definition);
  if (FAILED(hr)) return hr;
  LONG status = 0;
  if (FAILED(hr = ReadStatus(&status))) return hr;
  if (!Running(status)) {
    BStr name;
    FolderName(&name);
    return Error().Raise(KSEDM_E_NOTINPROJECTWORKFLOW, 0, name.Get());
  }
  VariantValue link;
  BStr item(kStateItem);
  if (!item.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr = PersistentObject()->GetAttributeEx(1, item.Get(), link.Ptr()))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  if (link.Type() != VT_BSTR || !link.Get().bstrVal) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  if (FAILED(hr = GetSection()->IdFromString(link.Get().bstrVal, &id))) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObject> object;
  if (FAILED(hr = GetSection()->OpenObject(id, &object))) return Error().TakeOver(hr, GetSection());
  ComPtr<IDispatch> wrapper;
  if (FAILED(hr = object->GetTypedObject(&wrapper))) return Error().TakeOver(hr, object.Get());
  if (!wrapper) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(wrapper.Get(), IID_IICProjectWorkflowState, state.ReleaseAndGetAddressOf());
}

// The definition of a project state or transition.
HRESULT CICProjectWorkflow::DefinitionOf(IUnknown* stateOrTransition, ComPtr<IICProjectWorkflowDef>& definition) {
  definition.Reset();
  ComPtr<IDispatch> found;
  HRESULT hr = S_OK;
  ComPtr<IICProjectWorkflowState> state;
  ComPtr<IICProjectWorkflowTransition> transition;
  if (SUCCEEDED(stateOrTransition->QueryInterface(IID_IICProjectWorkflowState, reinterpret_cast<void**>(&state)))) {
    if (FAILED(hr = state->get_WorkflowDef(&found))) return Error().TakeOver(hr, state.Get());
  } else if (SUCCEEDED(stateOrTransition->QueryInterface(IID_IICProjectWorkflowTransition,
                                                         reinterpret_cast<void**>(&transition)))) {
    if (FAILED(hr = transition->get_WorkflowDef(&found))) return Error().TakeOver(hr, transition.Get());
  } else {
    return Error().Raise(E_INVALIDARG);
  }
  if (!found) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(found.Get(), IID_IICProjectWorkflowDef, definition.ReleaseAndGetAddressOf());
}

// KSEDM_E_INVALIDWORKFLOWSTATE unless state is an ordinary state of definition.
HRESULT CICProjectWorkflow::CheckOrdinaryStateOf(IICProjectWorkflowDef* definition, IICProjectWorkflowState* state) {
  bool contained = false;
  HRESULT hr = static_cast<CICProjectWorkflowDef*>(definition)->ContainsState(state, &contained);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  if (!contained) return Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
  LONG type = -1;
  if (FAILED(hr = state->get_Type(&type))) return Error().TakeOver(hr, state);
  return type == kOrdinaryType ? S_OK : Error().Raise(KSEDM_E_INVALIDWORKFLOWSTATE);
}

HRESULT CICProjectWorkflow::CheckManagersGiven(const VARIANT& managers) {
  if (!KsPersonsGiven(&managers)) return Error().Raise(E_INVALIDARG);
  return KsCheckToDoPersonVariant(&Error(), &managers, true);
}

// Whether the section's user is one of the managers; *several whether the list names more than one.
HRESULT CICProjectWorkflow::IsManager(bool* manager, bool* several) {
  *manager = false;
  if (several) *several = false;
  BStr user, list;
  HRESULT hr = UserName(&user);
  if (FAILED(hr) || FAILED(hr = ReadText(kManager, &list))) return hr;
  BOOL found = FALSE, more = FALSE;
  if (FAILED(hr = KsIsNameInList(&Error(), user.Get(), list.Get() ? list.Get() : u"", &found, &more))) return hr;
  *manager = found != FALSE;
  if (several) *several = more != FALSE;
  return S_OK;
}

// ---- Reading

HRESULT CICProjectWorkflow::get_CurrentState(IICProjectWorkflowState** state) {
  return Error().Guard([&]() -> HRESULT {
    if (!state) return Error().Raise(E_POINTER);
    *state = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IICProjectWorkflowState> current;
    HRESULT hr = CurrentState(current);
    if (SUCCEEDED(hr)) *state = current.Detach();
    return hr;
  });
}

HRESULT CICProjectWorkflow::get_WorkflowDef(IICProjectWorkflowDef** definition) {
  return Error().Guard([&]() -> HRESULT {
    if (!definition) return Error().Raise(E_POINTER);
    *definition = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IICProjectWorkflowState> current;
    HRESULT hr = CurrentState(current);
    ComPtr<IICProjectWorkflowDef> found;
    if (SUCCEEDED(hr)) hr = DefinitionOf(current.Get(), found);
    if (SUCCEEDED(hr)) *definition = found.Detach();
    return hr;
  });
}

HRESULT CICProjectWorkflow::get_Status(LONG* status) {
  return Error().Guard([&]() -> HRESULT {
    if (!status) return Error().Raise(E_POINTER);
    *status = 0;
    return Bound() ? ReadStatus(status) : NotBound();
  });
}

HRESULT CICProjectWorkflow::get_StatusText(BSTR* text) {
  return Error().Guard([&] { return ReadText(kStatusText, text); });
}

HRESULT CICProjectWorkflow::get_ToDoAction(BSTR* action) {
  return Error().Guard([&] { return ReadText(kToDoAction, action); });
}

HRESULT CICProjectWorkflow::get_Managers(VARIANT* managers) {
  return Error().Guard([&]() -> HRESULT {
    if (!managers) return Error().Raise(E_POINTER);
    VariantInit(managers);
    BStr list;
    HRESULT hr = ReadText(kManager, &list);
    return FAILED(hr) ? hr : KsSplitToDoPersons(&Error(), list.Get(), managers);
  });
}

// ---- The state change

// Writes the state into the folder; the caller marks the transaction for rollback when it fails.
HRESULT CICProjectWorkflow::ApplyState(const Move& move) {
  IICProjectWorkflowState* state = move.state;
  VariantValue link;
  link.Ptr()->vt = VT_NULL;
  HRESULT hr = S_OK;
  if (!move.ending) {
    BStr id;
    if (FAILED(hr = state->get_ID(&id))) return Error().TakeOver(hr, state);
    link = VariantValue(id.Get() ? id.Get() : u"");
    if (link.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
  }
  BStr stateItem(kStateItem), startItem(kStartItem);
  if (!stateItem.Get() || !startItem.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (FAILED(hr = PersistentObject()->SetAttribute(kOwnObject, kStateEffectivity, stateItem.Get(), link.Get()))) {
    return Error().TakeOver(hr, PersistentObject());
  }
  if (move.starting || move.ending) {
    VariantValue start;
    start.Ptr()->vt = VT_NULL;
    if (move.starting) {
      start.Ptr()->vt = VT_DATE;
      start.Ptr()->date = KsNowAsDate();
    }
    if (FAILED(hr = PersistentObject()->SetAttribute(kOwnObject, kStartEffectivity, startItem.Get(), start.Get()))) {
      return Error().TakeOver(hr, PersistentObject());
    }
  }
  if ((move.starting || move.setManagers) && KsPersonsGiven(move.managers)) {
    BStr list;
    if (FAILED(hr = KsJoinToDoPersons(&Error(), move.managers, &list))) return hr;
    if (FAILED(hr = WriteText(kManager, list.Get()))) return hr;
  }
  if (!move.ending && FAILED(hr = WriteValue(kStatus, VariantValue(kRunning).Get()))) return hr;
  BStr statusText, name, action;
  if (FAILED(hr = state->get_ProjStatusText(&statusText)) || FAILED(hr = state->get_DisplayName(&name)) ||
      FAILED(hr = state->get_ProjToDoAction(&action))) {
    return Error().TakeOver(hr, state);
  }
  const OLECHAR* shown = statusText.Get() && *statusText.Get() ? statusText.Get() : name.Get();
  if (FAILED(hr = WriteText(kStatusText, shown)) || FAILED(hr = WriteText(kToDoAction, action.Get())) ||
      FAILED(hr = WriteText(kComment, move.comment))) {
    return hr;
  }
  if (!move.ending) return S_OK;
  if (FAILED(hr = WriteValue(kStatus, VariantValue(kFinished).Get()))) return hr;
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  return WriteValue(kManager, none.Get());
}

// ---- Starting, rerouting and managers

HRESULT CICProjectWorkflow::StartWorkflow(IICProjectWorkflowState* state, BSTR comment, VARIANT managers) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!state) return Error().Raise(E_INVALIDARG);
    ComPtr<IICProjectWorkflowDef> definition;
    HRESULT hr = ProjectWorkflowDef(definition);
    if (FAILED(hr)) return hr;
    LONG status = 0;
    if (FAILED(hr = ReadStatus(&status))) return hr;
    if (status != kNotStarted) {
      BStr name;
      FolderName(&name);
      return Error().Raise(KSEDM_E_CANNOTSTARTPROJECTWORKFLOW, 0, name.Get());
    }
    if (FAILED(hr = CheckPrivilege(kStartPrivilege, 0, E_ACCESSDENIED))) return hr;
    if (FAILED(hr = CheckOrdinaryStateOf(definition.Get(), state))) return hr;
    LONG option = 0;
    if (FAILED(hr = definition->get_ManagerOption(&option))) return Error().TakeOver(hr, definition.Get());
    if (option == 1 && FAILED(hr = CheckManagersGiven(managers))) return hr;
    BStr user;
    if (FAILED(hr = UserName(&user))) return hr;
    VariantValue me(user.Get() ? user.Get() : u"");
    if (me.Type() != VT_BSTR) return Error().Raise(E_OUTOFMEMORY);
    Move move;
    move.starting = true;
    move.state = state;
    move.comment = comment;
    move.managers = option != 0 ? &managers : me.Ptr();
    if (FAILED(hr = ApplyState(move)) || FAILED(hr = ApplyPropertyAssignments(*this, PersistentObject(), state))) {
      return Abandon(hr);
    }
    return S_OK;
  });
}

HRESULT CICProjectWorkflow::Reroute(IICProjectWorkflowState* state, BSTR comment, VARIANT managers) {
  return RerouteEx(state, comment, managers, VARIANT_FALSE);
}

// The reroute privilege is asked whatever the caller passes: a client that could switch it off could move any
// project anywhere.
HRESULT CICProjectWorkflow::RerouteEx(IICProjectWorkflowState* state, BSTR comment, VARIANT managers,
                                      VARIANT_BOOL /*skipPrivilegeCheck*/) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    if (!state) return Error().Raise(E_INVALIDARG);
    ComPtr<IICProjectWorkflowState> current;
    HRESULT hr = CurrentState(current);
    ComPtr<IICProjectWorkflowDef> definition;
    if (SUCCEEDED(hr)) hr = DefinitionOf(current.Get(), definition);
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> project;
    if (FAILED(hr = definition->get_ProjectDefinition(&project))) return Error().TakeOver(hr, definition.Get());
    ComPtr<IUnknown> projectObject;
    if (FAILED(hr = KsGetPersistentObjectOf(Error(), project.Get(), projectObject.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    BStr key;
    if (FAILED(hr = JoinWithInternalName(kReroutePrivilege, projectObject.Get(), &key))) return hr;
    if (FAILED(hr = CheckPrivilege(key.Get(), 0, E_ACCESSDENIED))) return hr;
    if (FAILED(hr = CheckOrdinaryStateOf(definition.Get(), state))) return hr;
    if (KsPersonsGiven(&managers)) {
      if (FAILED(hr = KsCheckToDoPersonVariant(&Error(), &managers, true))) return hr;
      VARIANT_BOOL several = VARIANT_FALSE;
      if (FAILED(hr = state->get_AllowMultipleManagers(&several))) return Error().TakeOver(hr, state);
      std::vector<std::u16string> names;
      if (FAILED(hr = KsPersonNames(&Error(), &managers, &names))) return hr;
      if (!several && names.size() > 1) return Error().Raise(E_INVALIDARG);
    }
    Move move;
    move.state = state;
    move.comment = comment;
    move.managers = &managers;
    move.setManagers = true;
    if (FAILED(hr = ApplyState(move)) || FAILED(hr = ApplyPropertyAssignments(*this, PersistentObject(), state))) {
      return Abandon(hr);
    }
    return S_OK;
  });
}

HRESULT CICProjectWorkflow::ChangeManagers(VARIANT managers) {
  return Error().Guard([&]() -> HRESULT {
    if (!Bound()) return NotBound();
    HRESULT hr = CheckManagersGiven(managers);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = CheckPrivilege(kChangeManagerPrivilege, 0, E_ACCESSDENIED))) return hr;
    ComPtr<IICProjectWorkflowState> current;
    if (FAILED(hr = CurrentState(current))) return hr;
    BStr list;
    if (FAILED(hr = KsJoinToDoPersons(&Error(), &managers, &list))) return hr;
    if (FAILED(hr = WriteText(kManager, list.Get()))) return Abandon(hr);
    return S_OK;
  });
}

}  // namespace edm
