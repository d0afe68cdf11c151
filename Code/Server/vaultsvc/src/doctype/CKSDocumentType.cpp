#include "CKSDocumentType.h"

#include "privileges/CPrivilegeCreator.h"
#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmStrings.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "privileges/KsConfigurationChange.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "edm/KsTypeLists.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <memory>
#include <new>
#include <string_view>

namespace edm {

CKSDocumentType::CKSDocumentType(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsTypePropertySet), module) {
  InitModelClass(IID_IKSDocumentType15, static_cast<IKSDocumentType15*>(this));
}

void* CKSDocumentType::GetInterface(REFIID iid) {
  static const IID* const kChain[] = {
      &IID_IUnknown,         &IID_IDispatch,        &IID_IKSDocumentType,   &IID_IKSDocumentType2,
      &IID_IKSDocumentType3, &IID_IKSDocumentType4, &IID_IKSDocumentType5,  &IID_IKSDocumentType6,
      &IID_IKSDocumentType7, &IID_IKSDocumentType8, &IID_IKSDocumentType9,  &IID_IKSDocumentType10,
      &IID_IKSDocumentType11, &IID_IKSDocumentType12, &IID_IKSDocumentType13, &IID_IKSDocumentType14,
      &IID_IKSDocumentType15};
  for (const IID* chained : kChain) {
    if (iid == *chained) return static_cast<IKSDocumentType15*>(this);
  }
  if (iid == IID_IKSDocumentTemplateContainer) return static_cast<IKSDocumentTemplateContainer*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocumentType::CreateObject(IUnknown* module, IKSDocumentType15** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) CKSDocumentType(module);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSDocumentType::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IKSDocumentType15> made;
  HRESULT hr = CreateObject(nullptr, &made);
  return FAILED(hr) ? hr : made->QueryInterface(iid, out);
}

HRESULT CKSDocumentType::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* environment,
                                   const OLECHAR* name, IKSDocumentType** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSDocumentType> made;
  made.Attach(new (std::nothrow) CKSDocumentType(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitializeNew(name, environment);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSDocumentType*>(made.Detach());
  return S_OK;
}

HRESULT CKSDocumentType::CheckWrite(HRESULT notBound) { return KsCheckConfigurationWrite(*this, notBound); }

HRESULT CKSDocumentType::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsDocumentTypeClassId, buffer, 40)) return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// ---- Set-up of a new type

// The name first (nothing is changed when it is taken); any later failure has changed the vault and revokes the
// section's transaction, so that no type without its class or privileges can be committed.
HRESULT CKSDocumentType::InitializeNew(const OLECHAR* name, IUnknown* environment) {
  HRESULT hr = AssignName(name, KSEDM_E_DOCUMENTTYPEALREADYEXISTS, kIdsTypeBaseName, kIdsTypeDisplayBaseName,
                          kKsDocumentTypesLink, environment);
  if (FAILED(hr)) return hr;
  hr = CreateTypeClass();
  if (SUCCEEDED(hr)) hr = CreatePrivileges();
  if (SUCCEEDED(hr)) hr = WriteDefaults();
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The type's class: a class of the type's internal name that takes over the document class's data, and (except
// for the hybrid part type, whose documents carry no lists of their own) its lists.
HRESULT CKSDocumentType::CreateTypeClass() {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  BStr internalName, displayName;
  hr = PersistentObject()->GetInternalName(&internalName);
  if (SUCCEEDED(hr)) hr = PersistentObject()->GetDisplayName(&displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSClass> documentClass;
  hr = metaStore->GetClass(KsLoadStringCached(kIdsDocumentClass), &documentClass);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IKSClass> cls;
  hr = metaStore->AddClass(internalName.Get(), &cls);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IKSObject> classObject, documentObject;
  hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, documentClass.Get(), &documentObject);
  if (FAILED(hr)) return hr;
  hr = classObject->CopyAttributesFrom(documentObject.Get());
  if (SUCCEEDED(hr)) hr = classObject->PutInternalName(internalName.Get());
  if (SUCCEEDED(hr)) hr = classObject->PutDisplayName(displayName.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  if (std::u16string_view(internalName.View()) != KsLoadStringCached(kIdsHybridPartType)) {
    hr = KsCopyTypeLists(Error(), section.Get(), documentClass.Get(), cls.Get(), false);
    if (FAILED(hr)) return hr;
  }
  hr = PersistentObject()->AddRelation(nullptr, classObject.Get(), kKsDocumentClassLink, 1);
  return Error().TakeOverFailure(hr, PersistentObject());
}

// The document privileges qualified by the type, each under its descriptor's own category (the table's split
// between "Document Types" and "Document"). None is granted here: the roles' grants come from the default type
// through the environment.
HRESULT CKSDocumentType::CreatePrivileges() {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  for (size_t i = 0; SUCCEEDED(hr) && i < kKsDocumentTypePrivilegeDescriptorCount; ++i) {
    hr = creator->CreatePrivilege(kKsDocumentTypePrivilegeDescriptors[i], PersistentObject(), nullptr, 0, nullptr);
  }
  return hr;
}

HRESULT CKSDocumentType::WriteDefaults() {
  HRESULT hr = PutPropertyLong(kIdsDuplicationRules, 1);
  if (SUCCEEDED(hr)) hr = PutPropertyLong(kIdsVersionSystem, 3);
  for (UINT level : {kIdsNumberingBase, kIdsNumberingFirst, kIdsNumberingSubsequent}) {
    if (SUCCEEDED(hr)) hr = PutPropertyLong(level, 3);
  }
  if (SUCCEEDED(hr)) hr = PutPropertyString(kIdsVersionSeparator, u"-");
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsIncreaseOnQuickChange, VARIANT_TRUE);
  return hr;
}

// ---- Identity and names

HRESULT CKSDocumentType::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSDocumentType::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSDocumentType::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSDocumentType::put_DisplayName(BSTR name) {
  if (const HRESULT checked = CheckWrite(KSEDM_E_DOCUMENTTYPENOTINITIALIZED); FAILED(checked)) return checked;
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsDocumentTypesLink, text, KSEDM_E_DOCUMENTTYPEALREADYEXISTS, FALSE);
  if (hr == KSEDM_E_DOCUMENTTYPEALREADYEXISTS) return Error().Raise(hr, 0, text);
  if (hr != S_OK) return hr;
  ComPtr<IKSClass> cls;
  hr = GetTypeClass(&cls);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(cls->put_DisplayName(BStr(text).Get()), cls.Get());
  if (FAILED(hr)) GetSection()->Abort();  // the type's name is written already
  return hr;
}

// The internal name keys the type's privileges and names its class: all three change together or not at all.
HRESULT CKSDocumentType::put_Name(BSTR name) {
  if (const HRESULT checked = CheckWrite(KSEDM_E_DOCUMENTTYPENOTINITIALIZED); FAILED(checked)) return checked;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckNameUniqueUnvalidated(PersistentObject(), 1, &kKsDocumentTypesLink, name,
                                          KSEDM_E_DOCUMENTTYPEALREADYEXISTS);
  if (hr == KSEDM_E_DOCUMENTTYPEALREADYEXISTS) return Error().Raise(hr, 0, name);
  if (FAILED(hr)) return hr;
  std::unique_ptr<CPrivilegeCreator> creator;
  hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  if (FAILED(hr)) return hr;
  hr = creator->RenameObjectPrivileges(PersistentObject(), name, kKsDocumentTypePrivilegeDescriptors,
                                       kKsDocumentTypePrivilegeDescriptorCount);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutInternalName(name), PersistentObject());
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = GetTypeClass(&cls);
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(classObject->PutInternalName(name), classObject.Get());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSDocumentType::Reserved5(IUnknown** unused) {
  if (unused) *unused = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSDocumentType::Reserved44() { return Error().Raise(E_NOTIMPL); }

}  // namespace edm
