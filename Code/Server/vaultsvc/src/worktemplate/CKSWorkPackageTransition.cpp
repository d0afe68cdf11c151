#include "CKSWorkPackageTransition.h"

#include "KsModelIds.h"
#include "KsWorkMachineWrites.h"
#include "edm/KsObjectSecurityFaces.h"
#include "workflow/KsPartProperties.h"
#include "edm/KsPersistentObjects.h"
#include "worktemplate/KsTransitionPrivileges.h"
#include "worktemplate/KsWorkTemplateIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <new>

namespace edm {

namespace {

constexpr HRESULT kNotInitialized = KSEDM_E_WORKPACKAGETRANSITIONNOTINITIALIZED;
constexpr LONG kNewAction = 2;

bool IsAction(LONG action) { return action >= 1 && action <= 5; }

}  // namespace

CKSWorkPackageTransition::CKSWorkPackageTransition(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsTransitionPropertySet), module) {
  InitModelClass(IID_IKSWorkPackageTransition, static_cast<IKSWorkPackageTransition*>(this));
}

void* CKSWorkPackageTransition::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSWorkPackageTransition ||
      iid == IID_IKSWorkPackageTransition2) {
    return static_cast<IKSWorkPackageTransition2*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSWorkPackageTransition::CreateInstanceDirect(IUnknown* module, IKSWorkPackageTransition** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSWorkPackageTransition(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSWorkPackageTransition::CreateAndInitialize(CKSError& creator, IUnknown* module, IUnknown* object,
                                                      IKSWorkPackageTransition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageTransition> made;
  made.Attach(new (std::nothrow) CKSWorkPackageTransition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, object);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageTransition*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageTransition::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject,
                                            IUnknown* owner, const OLECHAR* name, IKSWorkPackageTransition** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSWorkPackageTransition> made;
  made.Attach(new (std::nothrow) CKSWorkPackageTransition(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS, kIdsTransitionBaseName,
                          kIdsTransitionDisplayBaseName, kKsLinkWorkPackageTransitions, owner);
  }
  if (SUCCEEDED(hr)) hr = made->PutPropertyLong(kIdsTransitionChangedDocsAction, kNewAction);
  if (SUCCEEDED(hr)) hr = made->PutPropertyLong(kIdsTransitionUnchangedDocsAction, kNewAction);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSWorkPackageTransition*>(made.Detach());
  return S_OK;
}

HRESULT CKSWorkPackageTransition::CheckWrite() { return KsCheckWorkMachineWrite(*this, kNotInitialized); }

HRESULT CKSWorkPackageTransition::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsWorkPackageTransitionClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSWorkPackageTransition::CheckActionAgainstTarget(CKSEDMBase& wrapper, IKSWorkPackageState* target,
                                                           LONG action) {
  LONG kind = 0;
  HRESULT hr = target->get_Kind(&kind);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, target);
  return kind == kEndState && KsActionRefusedAtEnd(action) ? wrapper.Error().Raise(KSEDM_E_INCOMPATIBLETARGETSTATE)
                                                          : S_OK;
}

HRESULT CKSWorkPackageTransition::RefreshPrivilegeText() {
  return KsUpdateTransitionPrivilegeDisplayName(*this, static_cast<IKSWorkPackageTransition*>(this));
}

// ---- Names

HRESULT CKSWorkPackageTransition::get_Name(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  });
}

HRESULT CKSWorkPackageTransition::get_DisplayName(BSTR* name) {
  return Error().Guard([&] {
    if (!name) return Error().Raise(E_INVALIDARG);
    *name = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  });
}

// The name is unique among the transitions that leave the same source state.
HRESULT CKSWorkPackageTransition::put_DisplayName(BSTR name) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    const OLECHAR* text = name ? name : u"";
    HRESULT hr = Rename(1, &kKsLinkStateTransitions, text, KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS, FALSE);
    if (hr == KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS) return Error().Raise(hr, 0, text);
    if (FAILED(hr)) return hr;
    return RefreshPrivilegeText();
  });
}

HRESULT CKSWorkPackageTransition::get_ID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_INVALIDARG);
    *id = nullptr;
    if (!Bound()) return NotBound();
    return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  });
}

// The privilege follows the name: both change, or (the transaction revoked) neither does.
HRESULT CKSWorkPackageTransition::put_Name(BSTR name) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObject> owner;
    HRESULT hr = PersistentObject()->GetUniqueParent(kKsLinkWorkPackageTransitions, &owner);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    const OLECHAR* text = name ? name : u"";
    BStr oldKey, newKey;
    hr = KsBuildTransitionPrivilegeKey(*this, kIdsExecuteTransitionKey, owner.Get(), PersistentObject(), &oldKey);
    if (SUCCEEDED(hr)) {
      hr = KsBuildTransitionPrivilegeKeyWithName(*this, kIdsExecuteTransitionKey, owner.Get(), text, &newKey);
    }
    if (SUCCEEDED(hr)) hr = KsRekeyPrivilege(*this, oldKey.Get(), newKey.Get());
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(PersistentObject()->PutInternalName(BStr(text)), PersistentObject());
    }
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

// ---- Actions and settings

HRESULT CKSWorkPackageTransition::PutAction(UINT nameId, LONG action) {
  if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
  if (!IsAction(action)) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSWorkPackageState> target;
  HRESULT hr = get_TargetState(&target);
  if (hr == KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED) {
    Error().ClearErrorInfo();  // without target anything goes until one is set
  } else if (FAILED(hr)) {
    return hr;
  } else if (FAILED(hr = CheckActionAgainstTarget(*this, target.Get(), action))) {
    return hr;
  }
  return PutPropertyLong(nameId, action);
}

HRESULT CKSWorkPackageTransition::get_ChangedDocumentsAction(LONG* action) {
  return Error().Guard([&] { return KsGetPartLong(*this, kNotInitialized, kIdsTransitionChangedDocsAction, action); });
}

HRESULT CKSWorkPackageTransition::put_ChangedDocumentsAction(LONG action) {
  return Error().Guard([&] { return PutAction(kIdsTransitionChangedDocsAction, action); });
}

HRESULT CKSWorkPackageTransition::get_UnchangedDocumentsAction(LONG* action) {
  return Error().Guard(
      [&] { return KsGetPartLong(*this, kNotInitialized, kIdsTransitionUnchangedDocsAction, action); });
}

HRESULT CKSWorkPackageTransition::put_UnchangedDocumentsAction(LONG action) {
  return Error().Guard([&] { return PutAction(kIdsTransitionUnchangedDocsAction, action); });
}

HRESULT CKSWorkPackageTransition::get_CreateBaseline(VARIANT_BOOL* value) {
  return Error().Guard([&] { return KsGetPartBool(*this, kNotInitialized, kIdsTransitionCreateBaseline, value); });
}

HRESULT CKSWorkPackageTransition::put_CreateBaseline(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartBool(*this, kNotInitialized, kIdsTransitionCreateBaseline, value);
  });
}

HRESULT CKSWorkPackageTransition::get_CreateTargetBaseline(VARIANT_BOOL* value) {
  return Error().Guard(
      [&] { return KsGetPartBool(*this, kNotInitialized, kIdsTransitionCreateTargetBaseline, value); });
}

HRESULT CKSWorkPackageTransition::put_CreateTargetBaseline(VARIANT_BOOL value) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartBool(*this, kNotInitialized, kIdsTransitionCreateTargetBaseline, value);
  });
}

HRESULT CKSWorkPackageTransition::get_PictureIndex(LONG* index) {
  return Error().Guard([&] { return KsGetPartLong(*this, kNotInitialized, kIdsTransitionPictureIndex, index); });
}

HRESULT CKSWorkPackageTransition::put_PictureIndex(LONG index) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsPutPartLong(*this, kNotInitialized, kIdsTransitionPictureIndex, index);
  });
}

HRESULT CKSWorkPackageTransition::get_SecurityData(VARIANT* data) {
  return Error().Guard([&] {
    if (!data) return Error().Raise(E_INVALIDARG);
    VariantInit(data);
    if (!Bound()) return NotBound();
    return KsReadSecurityData(Error(), PersistentObject(), data);
  });
}

HRESULT CKSWorkPackageTransition::put_SecurityData(VARIANT data) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    return KsWriteSecurityData(Error(), PersistentObject(), &data);
  });
}

HRESULT CKSWorkPackageTransition::get_AccessRights(LONG* rights) {
  return Error().Guard([&] {
    if (!rights) return Error().Raise(E_INVALIDARG);
    *rights = 0;
    if (!Bound()) return NotBound();
    return KsReadAccessRights(Error(), PersistentObject(), rights);
  });
}

// ---- Source and target

HRESULT CKSWorkPackageTransition::get_TargetState(IKSWorkPackageState** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_INVALIDARG);
    *state = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSObject> target;
    HRESULT hr = PersistentObject()->GetUniqueChild(kKsLinkTransitionTargetState, &target);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) return Error().Raise(KSEDM_E_NOTARGETWORKPACKAGESTATEASSIGNED);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = target->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
    return Error().Ask(typed.Get(), IID_IKSWorkPackageState, state);
  });
}

HRESULT CKSWorkPackageTransition::get_SourceState(IKSWorkPackageState** state) {
  return Error().Guard([&] {
    if (!state) return Error().Raise(E_INVALIDARG);
    *state = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSObject> source;
    HRESULT hr = PersistentObject()->GetUniqueParent(kKsLinkStateTransitions, &source);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    ComPtr<IDispatch> typed;
    hr = source->GetTypedObject(&typed);
    if (FAILED(hr)) return Error().TakeOver(hr, source.Get());
    return Error().Ask(typed.Get(), IID_IKSWorkPackageState, state);
  });
}

HRESULT CKSWorkPackageTransition::put_SourceState(IKSWorkPackageState* state) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObject> source;
    HRESULT hr = S_OK;
    if (state) {
      hr = KsGetPersistentObjectInterface(this, state, source.ReleaseAndGetAddressOf());
      BStr name;
      if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(&name), PersistentObject());
      LONG taken = 0;
      if (SUCCEEDED(hr)) {
        hr = Error().TakeOverFailure(
            source->HasChildWithDisplayName(kKsLinkStateTransitions, name.Get(), 0, nullptr, &taken), source.Get());
      }
      if (FAILED(hr)) return hr;
      if (taken) {
        // The transition leaving that state already is no clash with itself.
        LONG own = 0;
        hr = Error().TakeOverFailure(source->HasChild(PersistentObject(), kKsLinkStateTransitions, &own), source.Get());
        if (FAILED(hr)) return hr;
        if (!own) return Error().Raise(KSEDM_E_WORKPACKAGETRANSITIONALREADYEXISTS, 0, name.Get());
      }
    }
    ComPtr<IKSObject> old;
    hr = PersistentObject()->GetUniqueParent(kKsLinkStateTransitions, &old);
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(old->RemoveChild(PersistentObject(), kKsLinkStateTransitions), old.Get());
    } else if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      hr = S_OK;
    } else {
      Error().TakeOver(hr, PersistentObject());
    }
    if (SUCCEEDED(hr) && source) {
      hr = Error().TakeOverFailure(source->AddRelation(nullptr, PersistentObject(), kKsLinkStateTransitions, 0),
                                   source.Get());
    }
    if (FAILED(hr)) {
      GetSection()->Abort();  // never left between two sources
      return hr;
    }
    return RefreshPrivilegeText();
  });
}

HRESULT CKSWorkPackageTransition::put_TargetState(IKSWorkPackageState* state) {
  return Error().Guard([&] {
    if (const HRESULT checked = CheckWrite(); FAILED(checked)) return checked;
    ComPtr<IKSObject> target;
    HRESULT hr = S_OK;
    if (state) {
      LONG changed = 0, unchanged = 0;
      if (FAILED(hr = get_ChangedDocumentsAction(&changed))) return hr;
      if (FAILED(hr = get_UnchangedDocumentsAction(&unchanged))) return hr;
      if (FAILED(hr = CheckActionAgainstTarget(*this, state, changed))) return hr;
      if (FAILED(hr = CheckActionAgainstTarget(*this, state, unchanged))) return hr;
      if (FAILED(hr = KsGetPersistentObjectInterface(this, state, target.ReleaseAndGetAddressOf()))) return hr;
    }
    ComPtr<IKSObject> old;
    hr = PersistentObject()->GetUniqueChild(kKsLinkTransitionTargetState, &old);
    if (SUCCEEDED(hr)) {
      hr = Error().TakeOverFailure(PersistentObject()->RemoveChild(old.Get(), kKsLinkTransitionTargetState),
                                   PersistentObject());
    } else if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
      Error().ClearErrorInfo();
      hr = S_OK;
    } else {
      Error().TakeOver(hr, PersistentObject());
    }
    if (SUCCEEDED(hr) && target) {
      hr = Error().TakeOverFailure(
          PersistentObject()->AddRelation(nullptr, target.Get(), kKsLinkTransitionTargetState, 0), PersistentObject());
    }
    if (FAILED(hr)) {
      GetSection()->Abort();  // never left without the target it had
      return hr;
    }
    return RefreshPrivilegeText();
  });
}

}  // namespace edm
