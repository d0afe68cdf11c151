#include "CKSWorkPackageState.h"

#include "CKSCollectionEventSink.h"
#include "CKSWorkPackageTransition.h"
#include "KsModelIds.h"
#include "KsWorkMachineWrites.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "worktemplate/KsWorkTemplateIds.h"
#include "worktemplate/KsWorkTemplateQueries.h"
#include "workflow/KsWorkflowObjects.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>
#include <vector>

namespace edm {

namespace {

constexpr HRESULT kNotInitialized = KSEDM_E_WORKPACKAGESTATENOTINITIALIZED;

// Security item n of a state: Data1 0x80000000 + n of the state machine's ID family.
GUID SecurityItem(LONG item) {
  GUID id = kKsLinkWorkPackageStates;
  id.Data1 = 0x80000000u + static_cast<uint32_t>(item);
  return id;
}

}  // namespace

CKSWorkPackageState::CKSWorkPackageState(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsStatePropertySet), module) {
  InitModelClass(IID_IKSWorkPackageState, static_cast<IKSWorkPackageState*>(this));
}

// The event sink is handed to the allowed-templates collection only, never answered here.
void* CKSWorkPackageState::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkPackageState) {
    return static_cast<IKSWorkPackageState*>(this);
  }
  if (iid == IID_IKSRoleBasedEnclosure) return static_cast<IKSRoleBasedEnclosure2*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSWorkPackageState::CreateInstanceDirect(IUnknown* module, IKSWorkPackageState** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkPackageState(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkPackageState::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object,
                                                 IKSWorkPackageState** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageState> made;
  made.Attach(new (std::nothrow) CKSWorkPackageState(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, object);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageState*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageState::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                       const OLECHAR* name, IKSWorkPackageState** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageState> made;
  made.Attach(new (std::nothrow) CKSWorkPackageState(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKPACKAGESTATUSALREADYEXISTS, kIdsStateBaseName, kIdsStateDisplayBaseName,
                          kKsLinkWorkPackageStates, owner);
  }
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageState*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageState::CheckWrite() { return KsCheckWorkMachineWrite(*this, kNotInitialized); }

HRESULT CKSWorkPackageState::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsWorkPackageStateClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Names

HRESULT CKSWorkPackageState::get_Name(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  });
}

HRESULT CKSWorkPackageState::get_DisplayName(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  });
}

// The execute privileges of the arriving and leaving transitions name this state: their texts follow the rename,
// or (the transaction revoked) the rename does not stand.
HRESULT CKSWorkPackageState::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    const OLECHAR* text = name ? name : u"";
    HRESULT hr = Rename(1, &kKsLinkWorkPackageStates, text, KSEDM_E_WORKPACKAGESTATUSALREADYEXISTS, FALSE);
    if (hr == KSEDM_E_WORKPACKAGESTATUSALREADYEXISTS) return Error().Raise(hr, 0, text);
    if (FAILED(hr)) return hr;
    const HRESULT renamed = hr;
    hr = RefreshTransitionTexts();
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
    return renamed;
  });
}

HRESULT CKSWorkPackageState::RefreshTransitionTexts() {
  std::vector<ComPtr<IKSObject>> arriving, leaving;
  HRESULT hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkTransitionTargetState, true, arriving);
  if (SUCCEEDED(hr)) hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkStateTransitions, false, leaving);
  arriving.insert(arriving.end(), leaving.begin(), leaving.end());
  for (size_t i = 0; SUCCEEDED(hr) && i < arriving.size(); ++i) {
    ComPtr<IKSWorkPackageTransition> transition;
    hr = CKSWorkPackageTransition::CreateAndInitialize(Error(), Module(), arriving[i].Get(), &transition);
    if (SUCCEEDED(hr)) hr = KsUpdateTransitionPrivilegeDisplayName(*this, transition.Get());
  }
  return hr;
}

HRESULT CKSWorkPackageState::get_ID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_INVALIDARG);
    *id = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  });
}

HRESULT CKSWorkPackageState::MakeUniqueTransitionName(BSTR name, BSTR* unique) {
  return Error().Guard([&] {
    if (!unique) return Error().Raise(E_INVALIDARG);
    *unique = nullptr;
    if (!Bound()) return NotBound();
    if (!name || !*name) return Error().Raise(E_INVALIDARG);
    return Error().TakeOverFailure(
        PersistentObject()->MakeUniqueDisplayName(kKsLinkStateTransitions, name, nullptr, unique), PersistentObject());
  });
}

// ---- Kind and settings

HRESULT CKSWorkPackageState::get_Kind(LONG* kind) {
  return Error().Guard([&] { return KsGetPartLong(*this, kNotInitialized, kIdsStateKind, kind); });
}

HRESULT CKSWorkPackageState::put_Kind(LONG kind) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    if (kind < kInitialState || kind > kEndState) return Error().Raise(E_INVALIDARG);
    HRESULT hr = kind == kInitialState ? CheckInitialKind() : S_OK;
    if (SUCCEEDED(hr)) hr = CheckArrivingActions(kind);
    if (FAILED(hr)) return hr;
    return PutPropertyLong(kIdsStateKind, kind);
  });
}

// One initial state per owner; this state being it already is no clash.
HRESULT CKSWorkPackageState::CheckInitialKind() {
  ComPtr<IKSObject> owner;
  HRESULT hr = PersistentObject()->GetUniqueParent(kKsLinkWorkPackageStates, &owner);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // not in a state machine yet
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = kInitialState;
  ComPtr<IKSObject> initial;
  hr = owner->FindChild(kKsLinkWorkPackageStates, BStr(kStateKindPath), value, &initial);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, owner.Get());
  GUID id{};
  hr = initial->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, initial.Get());
  return id == ObjectId() ? S_OK : Error().Raise(KSEDM_E_ONLYONEINITIALSTATEALLOWED);
}

HRESULT CKSWorkPackageState::CheckArrivingActions(LONG kind) {
  if (kind != kEndState) return S_OK;
  std::vector<ComPtr<IKSObject>> arriving;
  HRESULT hr = KsLinkedObjects(*this, PersistentObject(), kKsLinkTransitionTargetState, true, arriving);
  for (size_t i = 0; SUCCEEDED(hr) && i < arriving.size(); ++i) {
    ComPtr<IKSWorkPackageTransition> transition;
    hr = CKSWorkPackageTransition::CreateAndInitialize(Error(), Module(), arriving[i].Get(), &transition);
    LONG changed = 0, unchanged = 0;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(transition->get_ChangedDocumentsAction(&changed), transition.Get());
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(transition->get_UnchangedDocumentsAction(&unchanged), transition.Get());
    }
    if (SUCCEEDED(hr) && (KsActionRefusedAtEnd(changed) || KsActionRefusedAtEnd(unchanged))) {
      hr = Error().Raise(KSEDM_E_INCOMPATIBLETARGETSTATE);
    }
  }
  return hr;
}

HRESULT CKSWorkPackageState::get_RequireChangeThroughSubWP(VARIANT_BOOL* value) {
  return Error().Guard(
      [&] { return KsGetPartBool(*this, kNotInitialized, kIdsStateRequireChangeThroughSubWP, value); });
}

HRESULT CKSWorkPackageState::put_RequireChangeThroughSubWP(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartBool(*this, kNotInitialized, kIdsStateRequireChangeThroughSubWP, value);
  });
}

// ---- Security items

HRESULT CKSWorkPackageState::Security(IKSObjectSecurity** security) {
  if (!Bound()) return NotBound();
  return Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security);
}

HRESULT CKSWorkPackageState::GetItemSecurity(LONG item, VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    VariantInit(data);
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Security(security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(security->GetSecurityDescriptor(SecurityItem(item), data), security.Get());
  });
}

HRESULT CKSWorkPackageState::PutItemSecurity(LONG item, const VARIANT& data) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Security(security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    VARIANT copy = data;  // borrowed: the callee only reads it
    return Error().TakeOverFailure(security->PutSecurityDescriptor(SecurityItem(item), &copy), security.Get());
  });
}

HRESULT CKSWorkPackageState::GetItemRights(LONG item, LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_INVALIDARG);
    *rights = 0;
    ComPtr<IKSObjectSecurity> security;
    HRESULT hr = Security(security.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(security->GetAccessMask(SecurityItem(item), rights), security.Get());
  });
}

// Item 0 is also the security of the context of the work area in this state.
HRESULT CKSWorkPackageState::put_SecurityData0(VARIANT data) {
  return Error().Guard([&] {
    HRESULT hr = PutItemSecurity(0, data);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> workArea;
    hr = PersistentObject()->GetUniqueParent(kKsLinkWorkPackageCurrentState, &workArea);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = workArea->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, workArea.Get());
    ComPtr<IKSContext> context;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSContext, context.ReleaseAndGetAddressOf()))) return hr;
    return Error().TakeOverFailure(context->put_Security(data), context.Get());
  });
}

// ---- The role-based enclosure: the persistent object's own

HRESULT CKSWorkPackageState::OwnEnclosure(IKSRoleBasedEnclosure2** enclosure) {
  *enclosure = nullptr;
  if (!Bound()) return NotBound();
  return Error().Ask(PersistentObject(), IID_IKSRoleBasedEnclosure2, enclosure);
}

// ---- Links

HRESULT CKSWorkPackageState::get_OutgoingTransitions(IDispatch** transitions) {
  return Error().Guard([&] {
    if (!transitions) return Error().Raise(E_INVALIDARG);
    *transitions = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSTableViewCollection> view;
    HRESULT hr = KsOwnedCollection(*this, kKsLinkStateTransitions, GUID_NULL, IID_IKSWorkPackageTransition,
                                   kIdsTransitionPropertySet, &view, 0);
    if (SUCCEEDED(hr)) hr = KsGuardWorkMachineList(*this, view.Get());
    if (FAILED(hr)) return hr;
    *transitions = view.Detach();
    return S_OK;
  });
}

HRESULT CKSWorkPackageState::GetTransition(BSTR reference, IKSWorkPackageTransition** transition) {
  return Error().Guard([&] {
    if (!transition) return Error().Raise(E_INVALIDARG);
    *transition = nullptr;
    if (!Bound()) return NotBound();
    return KsOpenModelObject(*this, reference, IID_IKSWorkPackageTransition, reinterpret_cast<void**>(transition));
  });
}

HRESULT CKSWorkPackageState::GetTemplate(BSTR reference, IKSWorkPackageTemplate** workTemplate) {
  return Error().Guard([&] {
    if (!workTemplate) return Error().Raise(E_INVALIDARG);
    *workTemplate = nullptr;
    if (!Bound()) return NotBound();
    return KsOpenModelObject(*this, reference, IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(workTemplate));
  });
}

HRESULT CKSWorkPackageState::get_AllowedTemplates(IDispatch** templates) {
  return Error().Guard([&] {
    if (!templates) return Error().Raise(E_INVALIDARG);
    *templates = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSTableViewCollection> collection;
    HRESULT hr = KsOwnedCollection(*this, kKsLinkStateSubTemplates, GUID_NULL, IID_IKSWorkPackageTemplate,
                                   kIdsTemplatePropertySet, &collection, 0);
    if (FAILED(hr)) return hr;
    hr = KsAdviseCollectionEvents(Error(), kAllowedTemplatesTag, IID_IKSWorkPackageTemplate,
                                  static_cast<IKSEventSinkHost*>(this), collection.Get());
    if (SUCCEEDED(hr)) hr = KsGuardWorkMachineList(*this, collection.Get());
    if (FAILED(hr)) return hr;
    *templates = collection.Detach();
    return S_OK;
  });
}

// The owner is a template, or a work area whose settings view stands for it.
HRESULT CKSWorkPackageState::get_Template(IKSWorkPackageTemplate** workTemplate) {
  return Error().Guard([&] {
    if (!workTemplate) return Error().Raise(E_INVALIDARG);
    *workTemplate = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSObject> owner;
    HRESULT hr = PersistentObject()->GetUniqueParent(kKsLinkWorkPackageStates, &owner);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = owner->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, owner.Get());
    hr = typed->QueryInterface(IID_IKSWorkPackageTemplate, reinterpret_cast<void**>(workTemplate));
    if (hr != E_NOINTERFACE) return Error().TakeOverFailure(hr, typed.Get());
    ComPtr<IKSContext> context;
    if (FAILED(hr = Error().Ask(typed.Get(), IID_IKSContext, context.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IDispatch> extension;
    hr = Error().TakeOverFailure(context->get_ContextHost(&extension), context.Get());
    if (SUCCEEDED(hr) && !extension) hr = Error().Raise(E_NOINTERFACE);
    if (FAILED(hr)) return hr;
    // The work area's own interface (its settings view) is reached by dispatch: its declaration is the work area's.
    DISPID id = 0;
    OLECHAR* names[] = {const_cast<OLECHAR*>(u"TemplateSettings")};
    hr = extension->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, extension.Get());
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    hr = extension->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    if (FAILED(hr)) return Error().TakeOver(hr, extension.Get());
    if ((result.vt != VT_DISPATCH && result.vt != VT_UNKNOWN) || !result.punkVal) {
      VariantClear(&result);
      return Error().Raise(E_UNEXPECTED);
    }
    hr = Error().Ask(result.punkVal, IID_IKSWorkPackageTemplate, workTemplate);
    VariantClear(&result);
    return hr;
  });
}

}  // namespace edm
