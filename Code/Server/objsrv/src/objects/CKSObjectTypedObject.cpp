// The companions an object is handed out as: its class (the class wrapper over the class object its engine item
// names) and its typed wrapper (the wrapper class its class names by CLSID or ProgID: one of the schema wrappers
// of this library, the object itself, or an outside class bound through IPersistKSObject).
#include "CKSClass.h"
#include "CKSComRef.h"
#include "CKSComplexLookupList.h"
#include "CKSComplexLookupListBranch.h"
#include "CKSComplexLookupListLevel.h"
#include "CKSContext.h"
#include "CKSLookupList.h"
#include "CKSMetaStore.h"
#include "CKSObject.h"
#include "CKSPrivilege.h"
#include "CKSPropertyDef.h"
#include "CKSPropertySet.h"
#include "CKSStorage.h"
#include "CKSUserRole.h"
#include "CKSUserRoleAssignment.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr GUID WrapperClsid(ULONG first) {
  return GUID{first, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
}

constexpr GUID kPlainObject = WrapperClsid(0x67CB6C80);
constexpr GUID kMetaStoreWrapper = WrapperClsid(0x67CB6C95);
constexpr GUID kClassWrapper = WrapperClsid(0x67CB6C89);
constexpr GUID kPropertyDefWrapper = WrapperClsid(0x68CB6CD0);
constexpr GUID kPropertySetWrapper = WrapperClsid(0x67CB6C13);
constexpr GUID kContextWrapper = WrapperClsid(0x67CB6C18);
constexpr GUID kPrivilegeWrapper = WrapperClsid(0x67CB6C31);
constexpr GUID kUserRoleWrapper = WrapperClsid(0x67CB6C30);
constexpr GUID kAssignmentWrapper = WrapperClsid(0x67CB6C32);
constexpr GUID kComRefWrapper = WrapperClsid(0x67CB6C14);
constexpr GUID kStorageWrapper = WrapperClsid(0x67CB6C17);
constexpr GUID kFieldPathWrapper = WrapperClsid(0x67CB6D35);
constexpr GUID kFieldPathLevelWrapper = WrapperClsid(0x67CB6D36);
constexpr GUID kFieldPathBranchWrapper = WrapperClsid(0x67CB6D37);
constexpr GUID kLookupListWrapper = WrapperClsid(0x67CB6D34);

// The section's interface handed to outside wrapper classes.
constexpr IID kSectionIid = {0x67CB6C10, 0xB4AD, 0x31D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

template <typename T>
HRESULT QueryDispatch(T* made, IDispatch** out) {
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT CKSObject::GetClass(IKSClass** cls) {
  if (!cls) return Error().Raise(E_POINTER);
  *cls = nullptr;
  if (!IsBound() || !GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  GUID classId{};
  HRESULT hr = engineItem_->GetClassID(&classId, 0, 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, engineItem_.Get());
  } else {
    ComPtr<IKSObject> classObject;
    hr = GetSection()->OpenObject(classId, &classObject);
    if (FAILED(hr)) {
      Error().TakeOver(hr, GetSection());
    } else {
      hr = CKSClass::CreateInstance(Error(), Library(), GetSection(), classObject.Get(), cls);
    }
  }
  // The fallback classes of folders and documents without a class belong to the document model, which this
  // library does not carry.
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTGETCLASS, 1) : S_OK;
}

HRESULT CKSObject::GetTypedObject(IDispatch** wrapper) {
  if (!wrapper) return Error().Raise(E_INVALIDARG);
  *wrapper = nullptr;
  if (!GetSection()) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  ComPtr<IKSClass> cls;
  HRESULT hr = GetClass(&cls);
  if (FAILED(hr)) return hr;
  BStr progId;
  hr = cls->get_ProgID(&progId);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  CLSID clsid{};
  const OLECHAR* text = progId.Get() ? progId.Get() : u"";
  if (FAILED(CLSIDFromString(text, &clsid)) && FAILED(CLSIDFromProgID(text, &clsid))) {
    return Error().Raise(KSOM_E_CLASSNOTREGISTERED, 0, text);
  }
  ComPtr<CKSObject> keep(this);  // the wrappers made below bind to this object
  IUnknown* section = GetSection();
  IUnknown* self = static_cast<IInternalKSObject2*>(this);
  if (clsid == kPlainObject) return QueryDispatch(static_cast<DKSObject2*>(this), wrapper);
  if (clsid == kMetaStoreWrapper) {
    ComPtr<CKSMetaStore> made;
    made.Attach(new CKSMetaStore(Library()));
    hr = made->InitializeObject(section, self);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSMetaStore*>(made.Get()));
    return QueryDispatch(static_cast<IKSMetaStore*>(made.Get()), wrapper);
  }
  if (clsid == kClassWrapper) return CKSClass::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kPropertyDefWrapper) {
    ComPtr<DKSPropertyDef2> made;
    hr = CKSPropertyDef::CreateInstance(Error(), Library(), section, self, &made);
    return FAILED(hr) ? hr : QueryDispatch(made.Get(), wrapper);
  }
  if (clsid == kPropertySetWrapper) {
    ComPtr<IKSPropertySet> made;
    hr = CKSPropertySet::CreateInstance(Error(), Library(), section, self, &made);
    return FAILED(hr) ? hr : QueryDispatch(made.Get(), wrapper);
  }
  if (clsid == kContextWrapper) {
    ComPtr<IKSContext> made;
    hr = CKSContext::CreateInstance(Error(), Library(), section, self, &made);
    return FAILED(hr) ? hr : QueryDispatch(made.Get(), wrapper);
  }
  if (clsid == kPrivilegeWrapper) return CKSPrivilege::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kUserRoleWrapper) return CKSUserRole::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kAssignmentWrapper) {
    return CKSUserRoleAssignment::CreateDispatch(Error(), Library(), section, self, wrapper);
  }
  if (clsid == kComRefWrapper) return CKSComRef::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kStorageWrapper) return CKSStorage::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kLookupListWrapper) return CKSLookupList::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kFieldPathWrapper) return CKSComplexLookupList::CreateDispatch(Error(), Library(), section, self, wrapper);
  if (clsid == kFieldPathLevelWrapper) {
    return CKSComplexLookupListLevel::CreateDispatch(Error(), Library(), section, self, wrapper);
  }
  if (clsid == kFieldPathBranchWrapper) {
    return CKSComplexLookupListBranch::CreateDispatch(Error(), Library(), section, self, wrapper);
  }
  return MakeOutsideWrapper(clsid, text, wrapper);
}

HRESULT CKSObject::MakeOutsideWrapper(REFCLSID clsid, const OLECHAR* name, IDispatch** wrapper) {
  ComPtr<IPersistKSObject> made;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IPersistKSObject,
                                reinterpret_cast<void**>(made.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) {
    Error().Raise(hr);
    return Error().Raise(KSOM_E_CANNOTCREATEINSTANCE, 1, name);
  }
  ComPtr<IUnknown> section;
  hr = GetSection()->QueryInterface(kSectionIid, reinterpret_cast<void**>(section.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = made->InitializeObject(section.Get(), static_cast<IInternalKSObject2*>(this));
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  hr = made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(wrapper));
  return FAILED(hr) ? Error().TakeOver(hr, made.Get()) : S_OK;
}
