#include "CICPropertyAssignment.h"

#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

CICPropertyAssignment::CICPropertyAssignment(IUnknown* module)
    : CKSEDMBase(static_cast<LONG>(kIdsAssignmentPropertySet), module) {
  InitModelClass(IID_IICPropertyAssignment, static_cast<IICPropertyAssignment*>(this));
}

void* CICPropertyAssignment::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IICPropertyAssignment) {
    return static_cast<IICPropertyAssignment*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CICPropertyAssignment::CreateInstanceDirect(IUnknown* module, IICPropertyAssignment** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CICPropertyAssignment(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CICPropertyAssignment::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                                         IDispatch* def, const VARIANT* value, const OLECHAR* name,
                                         IICPropertyAssignment** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CICPropertyAssignment> made;
  made.Attach(new (std::nothrow) CICPropertyAssignment(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) {
    hr = made->AssignName(name, KSEDM_E_PROPERTYASSIGNMENTALREADYEXISTS, kIdsAssignmentBaseName,
                          kIdsAssignmentDisplayBaseName, kKsAssignmentOwnerLink, owner);
  }
  if (SUCCEEDED(hr)) hr = made->SetAssignment(def, const_cast<VARIANT*>(value));
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IICPropertyAssignment*>(made.Detach());
  return S_OK;
}

HRESULT CICPropertyAssignment::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(CLSID_ICPropertyAssignment, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Names

HRESULT CICPropertyAssignment::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CICPropertyAssignment::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CICPropertyAssignment::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

// ---- The property definition

HRESULT CICPropertyAssignment::get_PropertyDef(DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_POINTER);
  *def = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsAssignedPropertyDefLink, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) return Error().Raise(KSEDM_E_NOFILTERPROPERTY);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> typed;
  hr = child->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(typed.Get(), IID_DKSPropertyDef2, def);
}

HRESULT CICPropertyAssignment::LinkedDefinitionId(CKSEDMBase& wrapper, IUnknown* assignment, GUID* id) {
  ComPtr<IKSObject> object;
  HRESULT hr = wrapper.Error().Ask(assignment, IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> def;
  hr = object->GetUniqueChild(kKsAssignedPropertyDefLink, &def);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, object.Get());
  return wrapper.Error().TakeOverFailure(def->GetID(id), def.Get());
}

HRESULT CICPropertyAssignment::CheckNotAssigned(CKSEDMBase& wrapper, IUnknown* owner, REFGUID defId) {
  IKSInternalSection* section = wrapper.GetSection();
  if (!section || !owner) return wrapper.Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObject> ownerObject;
  HRESULT hr = wrapper.Error().Ask(owner, IID_IKSObject, ownerObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = ownerObject->EnumChildren(kKsAssignmentOwnerLink, &links);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, ownerObject.Get());
  for (;;) {
    KSLINK link{};
    ULONG fetched = 0;
    hr = links->Next(1, &link, &fetched);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, links.Get());
    if (fetched == 0) return S_OK;
    ComPtr<IKSObject> assignment;
    hr = section->OpenObject(link.childId, &assignment);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, section);
    ComPtr<IKSObject> def;
    hr = assignment->GetUniqueChild(kKsAssignedPropertyDefLink, &def);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD) continue;  // an assignment not yet set assigns nothing
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, assignment.Get());
    GUID id{};
    hr = def->GetID(&id);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, def.Get());
    if (id == defId) return wrapper.Error().Raise(KSEDM_E_MULTIPLEASSIGNMENTS_NOT_ALLOWED);
  }
}

HRESULT CICPropertyAssignment::SetPropertyDef(IDispatch* def) {
  if (!Bound()) return NotBound();
  if (!def) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> persistent;
  HRESULT hr = KsGetPersistentObjectOf(Error(), def, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> defObject;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, defObject.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  GUID newId{};
  hr = defObject->GetID(&newId);
  if (FAILED(hr)) return Error().TakeOver(hr, defObject.Get());

  ComPtr<IKSObject> current;
  hr = PersistentObject()->GetUniqueChild(kKsAssignedPropertyDefLink, &current);
  if (FAILED(hr) && hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOver(hr, PersistentObject());
  if (current) {
    GUID currentId{};
    hr = current->GetID(&currentId);
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    if (currentId == newId) return S_OK;
  }

  ComPtr<IKSObject> owner;
  hr = PersistentObject()->GetUniqueParent(kKsAssignmentOwnerLink, &owner);
  if (SUCCEEDED(hr)) {
    hr = CheckNotAssigned(*this, owner.Get(), newId);
    if (FAILED(hr)) return hr;
  } else if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();  // not yet linked below an owner: nothing to clash with
  } else {
    return Error().TakeOver(hr, PersistentObject());
  }

  if (current) {
    hr = PersistentObject()->RemoveChild(current.Get(), kKsAssignedPropertyDefLink);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  }
  hr = PersistentObject()->AddRelation(nullptr, defObject.Get(), kKsAssignedPropertyDefLink, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

}  // namespace edm
