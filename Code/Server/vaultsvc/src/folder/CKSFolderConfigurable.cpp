// A folder's folder type: new configurable sub-folders, the shared-workspace rule that limits them, and what the
// folder tells of its own type.
#include "CKSConfigurableFolder.h"
#include "folder/CKSFolder.h"
#include "CKSFolderType.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>

namespace edm {

// Whether folder or a folder above it is of a type that allows shared workspaces.
HRESULT CKSFolder::FindSharedWorkspaceAbove(bool* found) {
  *found = false;
  ComPtr<IKSObject> current(PersistentObject());
  while (current) {
    ComPtr<IKSFolderType> type;
    HRESULT hr = CKSConfigurableFolder::FolderTypeOf(*this, current.Get(), &type);
    if (SUCCEEDED(hr)) {
      VARIANT_BOOL allows = VARIANT_FALSE;
      if (FAILED(hr = type->get_AllowSFS(&allows))) return Error().TakeOver(hr, type.Get());
      if (allows) {
        *found = true;
        return S_OK;
      }
    } else if (hr == KSEDM_E_FOLDERNOTCONFIGURABLE) {
      Error().ClearErrorInfo();
    } else {
      return hr;
    }
    ComPtr<IKSObject> parent;
    hr = current->GetUniqueParent(kKsFolderContainmentLink, &parent);
    if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    current = parent;
  }
  return S_OK;
}

// The new folder is of the type's class and gets the type applied; a failure once it exists revokes the section's
// transaction, so that no folder of a type without the type's marks can be committed.
HRESULT CKSFolder::NewConfigurableFolder(IDispatch* folderType, BSTR name, IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    if (!folderType) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSFolderType> type;
    HRESULT hr = Error().Ask(folderType, IID_IKSFolderType, type.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    VARIANT_BOOL allowsShared = VARIANT_FALSE;
    if (FAILED(hr = type->get_AllowSFS(&allowsShared))) return Error().TakeOver(hr, type.Get());
    if (allowsShared) {
      bool found = false;
      if (FAILED(hr = FindSharedWorkspaceAbove(&found))) return hr;
      if (found) return Error().Raise(KSEDM_E_NOTALLOWEDINSHAREDFOLDER);
    }
    ComPtr<IDispatch> classDispatch;
    if (FAILED(hr = type->get_Class(&classDispatch))) return Error().TakeOver(hr, type.Get());
    ComPtr<IKSClass> cls;
    if (FAILED(hr = Error().Ask(classDispatch.Get(), IID_IKSClass, cls.ReleaseAndGetAddressOf()))) return hr;
    ComPtr<IKSObject> typeObject;
    if (FAILED(hr = KsGetPersistentObjectInterface(this, type.Get(), &typeObject))) return hr;
    ComPtr<IKSFolder> made;
    if (FAILED(hr = CreateFolderUnder(PersistentObject(), name && *name ? name : nullptr, cls.Get(), &made)))
      return hr;
    ComPtr<IKSObject> madeObject;
    ComPtr<IKSConfigurableFolder> configurable;
    hr = KsGetPersistentObjectInterface(this, made.Get(), &madeObject);
    if (SUCCEEDED(hr)) hr = CKSConfigurableFolder::ApplyFolderType(*this, madeObject.Get(), typeObject.Get());
    if (SUCCEEDED(hr)) hr = CKSConfigurableFolder::WrapObject(Module(), madeObject.Get(), &configurable);
    if (SUCCEEDED(hr)) hr = Error().Ask(configurable.Get(), IID_IDispatch, folder);
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

// A plain folder takes a folder type: its object takes the type's class and the type is applied. A failure once
// the class changed revokes the section's transaction, so no folder is left of a type without the type's marks.
HRESULT CKSFolder::ConvertToConfigurableFolder(IDispatch* folderType, IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    if (!folderType) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSFolderType> type, present;
    HRESULT hr = Error().Ask(folderType, IID_IKSFolderType, type.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = CKSConfigurableFolder::FolderTypeOf(*this, PersistentObject(), &present);
    if (SUCCEEDED(hr)) {
      BStr name;
      if (FAILED(PersistentObject()->GetDisplayName(&name))) name = BStr();
      Error().ClearErrorInfo();
      return Error().Raise(KSEDM_E_FOLDERALREADYCONFIGURABLE, 0, name.Get() ? name.Get() : u"???");
    }
    if (hr != KSEDM_E_FOLDERNOTCONFIGURABLE) return hr;
    Error().ClearErrorInfo();
    ComPtr<IKSObject> classObject, typeObject;
    if (FAILED(hr = CKSConfigurableFolder::ClassObjectOf(*this, type.Get(), &classObject)) ||
        FAILED(hr = KsGetPersistentObjectInterface(this, type.Get(), &typeObject))) {
      return hr;
    }
    ComPtr<IKSConfigurableFolder> configurable;
    hr = CKSConfigurableFolder::ChangeClassOf(*this, PersistentObject(), classObject.Get());
    if (SUCCEEDED(hr)) hr = CKSConfigurableFolder::ApplyFolderType(*this, PersistentObject(), typeObject.Get());
    if (SUCCEEDED(hr)) hr = CKSConfigurableFolder::WrapObject(Module(), PersistentObject(), &configurable);
    if (SUCCEEDED(hr)) hr = Error().Ask(configurable.Get(), IID_IDispatch, folder);
    if (FAILED(hr)) GetSection()->Abort();
    return hr;
  });
}

// ---- What the folder tells of its type

HRESULT CKSFolder::get_IsConfigurable(VARIANT_BOOL* configurable) {
  return Error().Guard([&] {
    if (!configurable) return Error().Raise(E_POINTER);
    *configurable = VARIANT_FALSE;
    if (!Bound()) return NotBound();
    ComPtr<IKSFolderType> type;
    HRESULT hr = CKSConfigurableFolder::FolderTypeOf(*this, PersistentObject(), &type);
    if (hr == KSEDM_E_FOLDERNOTCONFIGURABLE) {
      Error().ClearErrorInfo();
      return S_OK;
    }
    if (SUCCEEDED(hr)) *configurable = VARIANT_TRUE;
    return hr;
  });
}

HRESULT CKSFolder::get_ConfigurableFolder(IDispatch** folder) {
  return Error().Guard([&] {
    if (!folder) return Error().Raise(E_POINTER);
    *folder = nullptr;
    if (!Bound()) return NotBound();
    ComPtr<IKSFolderType> type;
    HRESULT hr = CKSConfigurableFolder::FolderTypeOf(*this, PersistentObject(), &type);
    if (FAILED(hr)) return hr;
    ComPtr<IKSConfigurableFolder> configurable;
    if (FAILED(hr = CKSConfigurableFolder::WrapObject(Module(), PersistentObject(), &configurable))) return hr;
    return Error().Ask(configurable.Get(), IID_IDispatch, folder);
  });
}

HRESULT CKSFolder::TypeName(bool display, BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSFolderType> type;
  HRESULT hr = CKSConfigurableFolder::FolderTypeOf(*this, PersistentObject(), &type);
  if (FAILED(hr)) return hr;
  hr = display ? type->get_DisplayName(name) : type->get_Name(name);
  return Error().TakeOverFailure(hr, type.Get());
}

HRESULT CKSFolder::get_FolderTypeName(BSTR* name) {
  return Error().Guard([&] { return TypeName(false, name); });
}

HRESULT CKSFolder::get_FolderTypeDisplayName(BSTR* name) {
  return Error().Guard([&] { return TypeName(true, name); });
}

}  // namespace edm
