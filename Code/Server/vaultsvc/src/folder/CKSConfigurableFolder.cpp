#include "CKSConfigurableFolder.h"

#include "folder/CKSFolder.h"
#include "CKSFolderType.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <vaultsvc/KsedmRepository.h>

#include <new>

namespace edm {

namespace {

constexpr LONG kIdsConfigurableFolderPropertySet = 3795;  // "KSConfigurableFolderPropertySet"
constexpr UINT kIdsDescription = 3793;                     // "_PET2_LOCAL_DESCRIPTION"
constexpr char16_t kTypeIconIndex[] = u"KSFolderTypePropertySet._ICONINDEX";
constexpr char16_t kFolderIconIndex[] = u"KSFSObjectPropertySet._ICONINDEX";
constexpr LONG kLongElement = 2;  // the icon indexes are "_PET2_" properties
constexpr LONG kNoIcon = -1;

// The folder interfaces the folder part answers for the configurable folder.
const IID* const kFolderFaces[] = {&IID_IKSFSObject, &IID_IKSFolder,  &IID_IKSFolder2, &IID_IKSFolder3,
                                   &IID_IKSFolder4,  &IID_IKSFolder5, &IID_IKSFolder6, &IID_IKSFolder7,
                                   &IID_IKSFolder8,  &IID_IKSFolder9, &IID_IKSFSExtendedObject,
                                   &IID_IKSSharedFolder, &IID_IKSRoleBasedEnclosure, &IID_IKSRoleBasedEnclosure2,
                                   // the folder's project workflow
                                   &kKsProjectWorkflowIid1, &kKsProjectWorkflowIid2, &kKsProjectWorkflowIid3,
                                   &kKsProjectWorkflowIid4};

}  // namespace

CKSConfigurableFolder::CKSConfigurableFolder(IUnknown* module) : CKSEDMBase(kIdsConfigurableFolderPropertySet, module) {
  InitModelClass(IID_IKSConfigurableFolder, static_cast<IKSConfigurableFolder2*>(this));
}

void* CKSConfigurableFolder::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSConfigurableFolder ||
      iid == IID_IKSConfigurableFolder2) {
    return static_cast<IKSConfigurableFolder2*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

// The folder part's faces, counted on the part.
void* CKSConfigurableFolder::GetInterfaceNoAddRef(REFIID iid) {
  if (!folder_) return nullptr;
  for (const IID* face : kFolderFaces) {
    if (*face != iid) continue;
    void* part = nullptr;
    return SUCCEEDED(folder_->QueryInterface(iid, &part)) ? part : nullptr;
  }
  return nullptr;
}

HRESULT CKSConfigurableFolder::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CKSConfigurableFolder> made;
  made.Attach(new (std::nothrow) CKSConfigurableFolder(nullptr));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, out);
}

HRESULT CKSConfigurableFolder::WrapObject(IUnknown* module, IUnknown* object, IKSConfigurableFolder** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSConfigurableFolder> made;
  made.Attach(new (std::nothrow) CKSConfigurableFolder(module));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->InitializeObject(nullptr, object);
  if (FAILED(hr)) return hr;
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSConfigurableFolder::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsConfigurableFolderClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSConfigurableFolder::InitializeObject(IUnknown* section, IUnknown* object) {
  return Error().Guard([&] {
    if (!object) return Error().Raise(E_INVALIDARG);
    HRESULT hr = InitPersist(section, object);
    if (FAILED(hr)) return hr;
    folder_.Reset();
    ComPtr<IKSFolder> part;
    hr = CKSFolder::WrapObject(Module(), PersistentObject(), &part);
    if (FAILED(hr)) return hr;  // the part's binding error, on the thread
    folder_ = part;
    return S_OK;
  });
}

HRESULT CKSConfigurableFolder::FromFolder(HRESULT hr) {
  return FAILED(hr) ? Error().TakeOver(hr, folder_.Get()) : hr;
}

// ---- Applying a type

HRESULT CKSConfigurableFolder::ApplyFolderType(CKSEDMBase& caller, IKSObject* folder, IKSObject* type) {
  CKSError& error = caller.Error();
  if (!folder || !type) return error.Raise(E_INVALIDARG);
  GUID typeId{};
  HRESULT hr = type->GetID(&typeId);
  if (FAILED(hr)) return error.TakeOver(hr, type);
  // The folder is found among its type's folders over the type's own ID; a folder that cannot be linked so is no
  // folder of the type, and the application fails.
  if (FAILED(hr = folder->AddRelation(nullptr, type, typeId, 0))) return error.TakeOver(hr, folder);
  ComPtr<IKSExtendedObject> typeAttributes, folderAttributes;
  if (FAILED(hr = error.Ask(type, IID_IKSExtendedObject, typeAttributes.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = error.Ask(folder, IID_IKSExtendedObject, folderAttributes.ReleaseAndGetAddressOf()))) return hr;
  VariantValue icon;
  hr = typeAttributes->GetAttribute(BStr(kTypeIconIndex).Get(), icon.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, typeAttributes.Get());
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  switch (icon.Get().vt) {
    case VT_NULL:
    case VT_EMPTY: break;
    case VT_I4:
      if (icon.Get().lVal != kNoIcon) {
        value.vt = VT_I4;
        value.lVal = icon.Get().lVal;
      }
      break;
    default: return error.Raise(E_UNEXPECTED);
  }
  hr = folderAttributes->SetAttribute(1, kLongElement, BStr(kFolderIconIndex).Get(), value);
  return error.TakeOverFailure(hr, folderAttributes.Get());
}

HRESULT CKSConfigurableFolder::FolderTypeOf(CKSEDMBase& caller, IKSObject* folder, IKSFolderType** type) {
  *type = nullptr;
  ComPtr<IKSClass> cls;
  HRESULT hr = folder->GetClass(&cls);
  if (FAILED(hr)) return caller.Error().TakeOver(hr, folder);
  ComPtr<IKSObject> classObject, typeObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(&caller, cls.Get(), &classObject))) return hr;
  hr = classObject->GetUniqueParent(kKsTypeClassLink, &typeObject);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    BStr name;
    folder->GetDisplayName(&name);
    return caller.Error().Raise(KSEDM_E_FOLDERNOTCONFIGURABLE, 0, name.Get() ? name.Get() : u"???");
  }
  if (FAILED(hr)) return caller.Error().TakeOver(hr, classObject.Get());
  ComPtr<IKSFolderType> made;
  if (FAILED(hr = CKSFolderType::CreateObject(caller.Module(), &made))) return caller.Error().Raise(hr);
  ComPtr<IPersistKSObject> persist;
  if (FAILED(hr = caller.Error().Ask(made.Get(), IID_IPersistKSObject, persist.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = persist->InitializeObject(nullptr, typeObject.Get()))) return caller.Error().TakeOver(hr, persist.Get());
  *type = made.Detach();
  return S_OK;
}

// ---- Accessors

HRESULT CKSConfigurableFolder::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSConfigurableFolder::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return FromFolder(folder_->get_DisplayName(name));
}

HRESULT CKSConfigurableFolder::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return FromFolder(folder_->put_DisplayName(name));
}

HRESULT CKSConfigurableFolder::get_FolderType(IKSFolderType** type) {
  if (!type) return Error().Raise(E_POINTER);
  *type = nullptr;
  if (!Bound()) return NotBound();
  return FolderTypeOf(*this, PersistentObject(), type);
}

HRESULT CKSConfigurableFolder::get_Folder(IDispatch** folder) {
  if (!folder) return Error().Raise(E_POINTER);
  *folder = nullptr;
  if (!Bound()) return NotBound();
  return FromFolder(folder_->QueryInterface(IID_IKSFolder5, reinterpret_cast<void**>(folder)));
}

HRESULT CKSConfigurableFolder::get_Description(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsDescription, text);
}

HRESULT CKSConfigurableFolder::put_Description(BSTR text) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsDescription, text);
}

}  // namespace edm
