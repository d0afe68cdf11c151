// The folder type's creation, names, settings and class.
#include "CKSFolderType.h"

#include "privileges/KsConfigurationChange.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "workflow/KsRenameWithPrivileges.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <iterator>
#include <new>
#include <string_view>

namespace edm {

namespace {

constexpr UINT kIdsFolderTypePropertySet = 3771;  // "KSFolderTypePropertySet"
constexpr UINT kIdsDescription = 3773;            // "_PET2_LOCAL_DESCRIPTION"
constexpr UINT kIdsOnlyForProjects = 3784;        // "_PET2_LOCAL_ONLY4PROJECTS"
constexpr UINT kIdsAllowSharedFolders = 3786;     // "_PET2_LOCAL_ALLOWSFS"
constexpr UINT kIdsIconIndex = 3802;              // "_PET2_LOCAL_ICONINDEX"
constexpr LONG kNoIcon = -1;

}  // namespace

const char16_t* const CKSFolderType::kPrivilegeKeys[] = {
    u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS", u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE", u"_FOLDER_CLEAN_SHAREDFOLDER",
    u"_MASTERMANAGEMENT_IMPORT_RUN", u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT"};
const size_t CKSFolderType::kPrivilegeKeyCount = std::size(CKSFolderType::kPrivilegeKeys);

CKSFolderType::CKSFolderType(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsFolderTypePropertySet), module) {
  InitModelClass(IID_IKSFolderType, static_cast<IKSFolderType3*>(this));
}

void* CKSFolderType::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSFolderType || iid == IID_IKSFolderType2 ||
      iid == IID_IKSFolderType3) {
    return static_cast<IKSFolderType3*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

// ---- Creation

HRESULT CKSFolderType::CreateObject(IUnknown* module, IKSFolderType** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSFolderType(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSFolderType::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSFolderType> made;
  HRESULT hr = CreateObject(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSFolderType::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                                 const OLECHAR* name, IKSFolderType** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSFolderType> made;
  made.Attach(new (std::nothrow) CKSFolderType(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitializeNewFolderType(name, parent);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSFolderType3*>(made.Detach());
  return S_OK;
}

HRESULT CKSFolderType::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsFolderTypeClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Identity and names

HRESULT CKSFolderType::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSFolderType::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSFolderType::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

// The class shows the type's display name: both change together or not at all.
HRESULT CKSFolderType::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  if (!name) return Error().Raise(E_POINTER);
  if (!*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  hr = Rename(1, &kKsFolderTypesLink, name, KSEDM_E_FOLDERTYPEALREADYEXISTS, FALSE);
  if (hr == KSEDM_E_FOLDERTYPEALREADYEXISTS) return Error().Raise(hr, 0, name);
  if (hr != S_OK) return hr;
  ComPtr<IKSClass> cls;
  hr = GetTypeClass(&cls);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(cls->put_DisplayName(name), cls.Get());
  if (FAILED(hr)) GetSection()->Abort();  // the type's own name is written already
  return hr;
}

// The internal name keys the type's privileges and names its class. Every privilege is renamed with it (a failure
// on any of them is reported, never only on some), and a failure once something was renamed revokes the section's
// transaction. A name another class of the schema has is refused before anything changes: classes are found by
// name, and a second class of that name would stand in for the first.
HRESULT CKSFolderType::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = PersistentObject()->GetInternalName(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (current.View() != std::u16string_view(name) && FAILED(hr = CheckClassNameFree(name))) return hr;
  hr = KsRenameWithPrivileges(*this, kKsFolderTypesLink, KSEDM_E_FOLDERTYPEALREADYEXISTS, kPrivilegeKeys,
                              kPrivilegeKeyCount, name);
  if (FAILED(hr) || current.View() == std::u16string_view(name)) return hr;
  ComPtr<IKSClass> cls;
  hr = GetTypeClass(&cls);
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(classObject->PutInternalName(name), classObject.Get());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// ---- The class and its lists

HRESULT CKSFolderType::CheckClassNameFree(const OLECHAR* name) {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  ComPtr<IKSClass> other;
  if (FAILED(metaStore->GetClass(BStr(name).Get(), &other)) || !other) {
    Error().ClearErrorInfo();  // no class of that name
    return S_OK;
  }
  return Error().Raise(KSEDM_E_FOLDERTYPEALREADYEXISTS, 0, name);
}

HRESULT CKSFolderType::GetTypeClass(IKSClass** cls) {
  *cls = nullptr;
  ComPtr<IKSObject> classObject;
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsTypeClassLink, &classObject);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = classObject->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  return Error().Ask(wrapper.Get(), IID_IKSClass, cls);
}

HRESULT CKSFolderType::get_Class(IDispatch** cls) {
  if (!cls) return Error().Raise(E_POINTER);
  *cls = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> typed;
  HRESULT hr = GetTypeClass(&typed);
  if (FAILED(hr)) return hr;
  *cls = typed.Detach();
  return S_OK;
}

HRESULT CKSFolderType::get_PropertySets(IDispatch** sets) {
  if (!sets) return Error().Raise(E_POINTER);
  *sets = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> cls;
  HRESULT hr = GetTypeClass(&cls);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(cls->get_PropertySets(sets), cls.Get());
}

// ---- Settings

HRESULT CKSFolderType::get_Description(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(kIdsDescription, text);
}

HRESULT CKSFolderType::put_Description(BSTR text) {
  if (!Bound()) return NotBound();
  HRESULT hr = KsCheckConfigurationChange(*this);
  return FAILED(hr) ? hr : PutPropertyString(kIdsDescription, text);
}

// No icon is kept as VT_NULL and read as -1.
HRESULT CKSFolderType::get_IconIndex(LONG* index) {
  if (!index) return Error().Raise(E_POINTER);
  *index = kNoIcon;
  if (!Bound()) return NotBound();
  VariantValue value;
  HRESULT hr = GetProperty(kIdsIconIndex, value.Ptr());
  if (FAILED(hr)) return hr;
  switch (value.Get().vt) {
    case VT_NULL:
    case VT_EMPTY: return S_OK;
    case VT_I4: *index = value.Get().lVal; return S_OK;
    default: return Error().Raise(E_UNEXPECTED);
  }
}

HRESULT CKSFolderType::put_IconIndex(LONG index) {
  if (!Bound()) return NotBound();
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  return index == kNoIcon ? ClearProperty(kIdsIconIndex) : PutPropertyLong(kIdsIconIndex, index);
}

HRESULT CKSFolderType::GetBool(UINT nameId, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(nameId, value);
}

// Any non-zero value is stored as VARIANT_TRUE: the rules that read the switches compare with TRUE.
HRESULT CKSFolderType::PutBool(UINT nameId, VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  HRESULT hr = KsCheckConfigurationChange(*this);
  return FAILED(hr) ? hr : PutPropertyBool(nameId, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSFolderType::get_OnlyForProjects(VARIANT_BOOL* only) { return GetBool(kIdsOnlyForProjects, only); }
HRESULT CKSFolderType::put_OnlyForProjects(VARIANT_BOOL only) { return PutBool(kIdsOnlyForProjects, only); }
HRESULT CKSFolderType::get_AllowSFS(VARIANT_BOOL* allow) { return GetBool(kIdsAllowSharedFolders, allow); }
HRESULT CKSFolderType::put_AllowSFS(VARIANT_BOOL allow) { return PutBool(kIdsAllowSharedFolders, allow); }

}  // namespace edm
