#include "CKSUserRoleAssignment.h"

#include "CKSError.h"
#include "CKSUserRole.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>

#include <new>

const GUID KsUserRoleAssignmentMetaClassId = {0x67CB6C32, 0xB4AD, 0x11D0,
                                              {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSUserRoleAssignment::CKSUserRoleAssignment(CLibrary* library)
    : CKSMetaObject(0, library, KsUserRoleAssignmentMetaClassId) {
  Error().SetInterfaceId(IID_IKSUserRoleAssignment);
  InitTypeInfo(IID_IKSUserRoleAssignment, static_cast<IKSUserRoleAssignment*>(this));
}

CKSUserRoleAssignment::~CKSUserRoleAssignment() = default;

void* CKSUserRoleAssignment::GetInterface(REFIID iid) {
  if (iid == IID_IKSUserRoleAssignment || iid == IID_IDispatch) return static_cast<IKSUserRoleAssignment*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSUserRoleAssignment::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                              IUnknown* object, IKSUserRoleAssignment** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSUserRoleAssignment> made;
  made.Attach(new (std::nothrow) CKSUserRoleAssignment(library));
  if (!made) return errorOwner.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    errorOwner.AssignFrom(made->Error());
    return hr;
  }
  *out = static_cast<IKSUserRoleAssignment*>(made.Detach());
  return S_OK;
}

HRESULT CKSUserRoleAssignment::CreateInstance(IUnknown* object, IUnknown* section, IKSUserRoleAssignment** out,
                                              CLibrary* library) {
  CKSError errorOwner;
  return CreateInstance(errorOwner, library, section, object, out);
}

HRESULT CKSUserRoleAssignment::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section,
                                              IUnknown* object, IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  IKSUserRoleAssignment* made = nullptr;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &made);
  *out = made;  // IKSUserRoleAssignment is the dispatch part
  return hr;
}

HRESULT CKSUserRoleAssignment::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSUserRoleAssignment::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSUserRoleAssignment::OpenAssignedRole(IKSObject** role) {
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = PersistentObject()->GetParentsQuery(&start);
  if (SUCCEEDED(hr) && !start) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // The roles at the child end of the links whose link object is this assignment.
  ComPtr<IKSObjectQuery> roles;
  hr = start->Navigate6(kKsEnclosureAssignmentLink, 1, &roles);
  if (SUCCEEDED(hr) && !roles) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
  LONG count = 0;
  hr = roles->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, roles.Get());
  if (count != 1) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSEngineQuery> engine;
  hr = roles->get_EngineQuery(&engine);
  if (SUCCEEDED(hr) && !engine) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, roles.Get());
  GUID id{};
  hr = engine->GetAt(0, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, engine.Get());
  hr = GetSection()->OpenObject(id, role);
  if (SUCCEEDED(hr) && !*role) hr = E_UNEXPECTED;
  return Error().TakeOverFailure(hr, GetSection());
}

HRESULT CKSUserRoleAssignment::get_UserRole(IDispatch** role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  *role = nullptr;
  HRESULT hr = CheckBoundObject();
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = OpenAssignedRole(&object);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (SUCCEEDED(hr) && !wrapper) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  ComPtr<IKSUserRole> typed;
  hr = Error().Ask(wrapper.Get(), IID_IKSUserRole, &typed);
  if (FAILED(hr)) return hr;
  *role = typed.Detach();
  return S_OK;
}

HRESULT CKSUserRoleAssignment::get_Enclosure(IDispatch** enclosure) {
  if (!enclosure) return Error().Raise(E_INVALIDARG);
  *enclosure = nullptr;
  HRESULT hr = CheckBoundObject();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parent;
  hr = PersistentObject()->GetLinkParent(ObjectId(), &parent);
  if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSRoleBasedEnclosure> typed;
  hr = Error().Ask(parent.Get(), IID_IKSRoleBasedEnclosure, &typed);
  if (FAILED(hr)) return hr;
  *enclosure = typed.Detach();
  return S_OK;
}
