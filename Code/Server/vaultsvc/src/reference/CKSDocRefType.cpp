#include "CKSDocRefType.h"

#include "privileges/CPrivilegeCreator.h"
#include "edm/KsEdmTexts.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "reference/KsReferenceNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>

#include <memory>
#include <new>
#include <string_view>

namespace edm {

namespace {

// The type's own privilege: creating references of the type by hand.
constexpr KsPrivilegeDescriptor kSetByHandPrivilege = {u"Document References",
                                                       u"Create References Manually",
                                                       u"_DOCREF_CREATE_REFERENCES_MANUALLY",
                                                       0,
                                                       0x0D000000,
                                                       0x1,
                                                       0};

bool IsNoChild(HRESULT hr) { return hr == KSOM_E_OBJECTNOTFOUND || hr == KSOM_E_CANNOTGETUNIQUECHILD; }

}  // namespace

CKSDocRefType::CKSDocRefType(IUnknown* module) : CKSEDMBase(static_cast<LONG>(kIdsDocRefTypePropertySet), module) {
  InitModelClass(IID_IKSDocRefType2, static_cast<IKSDocRefType5*>(this));
}

void* CKSDocRefType::GetInterface(REFIID iid) {
  static const IID* const kChain[] = {&IID_IUnknown,       &IID_IDispatch,      &IID_IKSDocRefType, &IID_IKSDocRefType2,
                                      &IID_IKSDocRefType3, &IID_IKSDocRefType4, &IID_IKSDocRefType5};
  for (const IID* chained : kChain) {
    if (iid == *chained) return static_cast<IKSDocRefType5*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocRefType::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CKSDocRefType> made;
  made.Attach(new (std::nothrow) CKSDocRefType(nullptr));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, out);
}

HRESULT CKSDocRefType::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                                 const OLECHAR* name, IKSDocRefType** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSDocRefType> made;
  made.Attach(new (std::nothrow) CKSDocRefType(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->InitializeNew(name, parent);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = static_cast<IKSDocRefType*>(made.Detach());
  return S_OK;
}

HRESULT CKSDocRefType::GetClassID(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsDocRefTypeClassId, buffer, 40)) return E_OUTOFMEMORY;
  *text = SysAllocString(buffer);
  return *text ? S_OK : E_OUTOFMEMORY;
}

// ---- Set-up of a new type

// The name first (nothing is changed when it is taken); any later failure has changed the vault and revokes the
// section's transaction, so that no type without its class can be committed.
HRESULT CKSDocRefType::InitializeNew(const OLECHAR* name, IUnknown* parent) {
  HRESULT hr = AssignName(name && *name ? name : nullptr, KSEDM_E_DOCREFTYPEALREADYEXISTS, kIdsDocRefTypeBaseName,
                          kIdsDocRefTypeDisplayBase, kKsDocRefTypesLink, parent);
  if (FAILED(hr)) return hr;
  hr = CreateReferenceClass();
  if (SUCCEEDED(hr)) hr = PutPropertyBool(kIdsIsPart, VARIANT_FALSE);
  if (SUCCEEDED(hr)) hr = PutPropertyLong(kIdsTypeOfDocRefType, 0);
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The class of the type's references: named as the type, shown as the type, and wrapped as references.
HRESULT CKSDocRefType::CreateReferenceClass() {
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
  ComPtr<IKSClass> cls;
  hr = metaStore->AddClass(internalName.Get(), &cls);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  OLECHAR progId[40];
  if (!StringFromGUID2(kKsDocRefClassId, progId, 40)) return Error().Raise(E_OUTOFMEMORY);
  hr = cls->put_DisplayName(displayName.Get());
  if (SUCCEEDED(hr)) hr = cls->put_ProgID(BStr(progId).Get());
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  ComPtr<IKSObject> classObject;
  hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  if (FAILED(hr)) return hr;
  hr = PersistentObject()->AddRelation(nullptr, classObject.Get(), kKsDocRefTypeClassLink, 0);
  return Error().TakeOverFailure(hr, PersistentObject());
}

// ---- Identity, names and class

HRESULT CKSDocRefType::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSDocRefType::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSDocRefType::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

// The type's name and its class's name change together or not at all.
HRESULT CKSDocRefType::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  const OLECHAR* text = name ? name : u"";
  HRESULT hr = Rename(1, &kKsDocRefTypesLink, text, KSEDM_E_DOCREFTYPEALREADYEXISTS, FALSE);
  if (hr == KSEDM_E_DOCREFTYPEALREADYEXISTS) return Error().Raise(hr, 0, text);
  if (hr != S_OK) return hr;
  ComPtr<IKSClass> cls;
  hr = GetReferenceClass(&cls);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(cls->put_DisplayName(BStr(text).Get()), cls.Get());
  if (FAILED(hr)) GetSection()->Abort();  // the type's name is written already
  return hr;
}

// The internal name keys the type's privilege and names its class: all three change together or not at all. The
// class is renamed with the type so that the old name is free again for a new type (whose class takes it).
HRESULT CKSDocRefType::put_Name(BSTR name) {
  if (!Bound()) return NotBound();
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  HRESULT hr =
      CheckNameUniqueUnvalidated(PersistentObject(), 1, &kKsDocRefTypesLink, name, KSEDM_E_DOCREFTYPEALREADYEXISTS);
  if (hr == KSEDM_E_DOCREFTYPEALREADYEXISTS) return Error().Raise(hr, 0, name);
  if (FAILED(hr)) return hr;
  BStr current;
  hr = PersistentObject()->GetInternalName(&current);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (current.Get() && std::u16string_view(current.View()) == std::u16string_view(name)) return S_OK;
  VARIANT_BOOL byHand = VARIANT_FALSE;
  if (FAILED(hr = ReadBool(kIdsSetByHand, &byHand))) return hr;
  if (byHand) {
    std::unique_ptr<CPrivilegeCreator> creator;
    hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
    if (SUCCEEDED(hr)) hr = creator->RenameObjectPrivileges(PersistentObject(), name, &kSetByHandPrivilege, 1);
    if (FAILED(hr)) {
      GetSection()->Abort();
      return hr;
    }
  }
  hr = Error().TakeOverFailure(PersistentObject()->PutInternalName(name), PersistentObject());
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = GetClassObject(&classObject);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(classObject->PutInternalName(name), classObject.Get());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSDocRefType::GetClassObject(IKSObject** classObject) {
  if (!classObject) return Error().Raise(E_POINTER);
  *classObject = nullptr;
  if (!Bound()) return NotBound();
  HRESULT hr = PersistentObject()->GetUniqueChild(kKsDocRefTypeClassLink, classObject);
  if (SUCCEEDED(hr) && !*classObject) return Error().Raise(E_UNEXPECTED);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSDocRefType::GetReferenceClass(IKSClass** cls) {
  *cls = nullptr;
  ComPtr<IKSObject> classObject;
  HRESULT hr = GetClassObject(&classObject);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  hr = classObject->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  return Error().Ask(wrapper.Get(), IID_IKSClass, cls);
}

HRESULT CKSDocRefType::get_Class(IUnknown** cls) {
  if (!cls) return Error().Raise(E_POINTER);
  *cls = nullptr;
  if (!Bound()) return NotBound();
  return GetReferenceClass(reinterpret_cast<IKSClass**>(cls));
}

// ---- Flags, kind and options

HRESULT CKSDocRefType::ReadBool(UINT nameId, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  if (!Bound()) return NotBound();
  return GetPropertyBool(nameId, value);
}

HRESULT CKSDocRefType::ReadLong(UINT nameId, LONG* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  if (!Bound()) return NotBound();
  return GetPropertyLong(nameId, value);
}

HRESULT CKSDocRefType::WriteBool(UINT nameId, VARIANT_BOOL value) {
  if (!Bound()) return NotBound();
  return PutPropertyBool(nameId, value ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT CKSDocRefType::get_SetByHand(VARIANT_BOOL* setByHand) { return ReadBool(kIdsSetByHand, setByHand); }
HRESULT CKSDocRefType::get_CopyWithParent(VARIANT_BOOL* copy) { return ReadBool(kIdsCopyWithParent, copy); }
HRESULT CKSDocRefType::get_IsPart(VARIANT_BOOL* isPart) { return ReadBool(kIdsIsPart, isPart); }
HRESULT CKSDocRefType::get_TypeOfDocRefType(LONG* kind) { return ReadLong(kIdsTypeOfDocRefType, kind); }
HRESULT CKSDocRefType::get_DocRefTypeOptions(LONG* options) { return ReadLong(kIdsDocRefTypeOptions, options); }

HRESULT CKSDocRefType::put_DocRefTypeOptions(LONG options) {
  if (!Bound()) return NotBound();
  return PutPropertyLong(kIdsDocRefTypeOptions, options);
}

HRESULT CKSDocRefType::get_ConstantFalse(VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocRefType::Reserved13() { return E_NOTIMPL; }

// References of kinds 2 and 4 bind one document to one other; a copy of the parent would make a second one.
HRESULT CKSDocRefType::put_CopyWithParent(VARIANT_BOOL copy) {
  if (!Bound()) return NotBound();
  if (copy) {
    LONG kind = 0;
    HRESULT hr = GetPropertyLong(kIdsTypeOfDocRefType, &kind);
    if (FAILED(hr)) return hr;
    if (kind == kDocRefKindSingleIncoming || kind == kDocRefKindBillOfMaterial) return Error().Raise(E_INVALIDARG);
  }
  return WriteBool(kIdsCopyWithParent, copy);
}

HRESULT CKSDocRefType::put_IsPart(VARIANT_BOOL isPart) {
  HRESULT hr = WriteBool(kIdsIsPart, isPart);
  if (FAILED(hr)) return hr;
  hr = PutPropertyLong(kIdsTypeOfDocRefType, isPart ? kDocRefKindPart : 0);
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

HRESULT CKSDocRefType::SetTypeOfDocRefType(LONG kind) {
  if (!Bound()) return NotBound();
  // -1 is no kind. A bill-of-material kind (4) is accepted: the reference rules of that kind have no other way
  // to be given a type.
  if (kind == -1) return Error().Raise(E_INVALIDARG);
  HRESULT hr = PutPropertyBool(kIdsIsPart, kind == kDocRefKindPart ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) return hr;
  if (kind == kDocRefKindSingleIncoming || kind == kDocRefKindBillOfMaterial) {
    hr = PutPropertyBool(kIdsCopyWithParent, VARIANT_FALSE);
  }
  if (SUCCEEDED(hr)) hr = PutPropertyLong(kIdsTypeOfDocRefType, kind);
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// The system kinds are the model's own: a client's type of such a kind would be taken for the vault's
// derivation, replacement or project-copy references.
HRESULT CKSDocRefType::put_TypeOfDocRefType(LONG kind) {
  if (!Bound()) return NotBound();
  if (kind == kDocRefKindReplacedBy || kind == kDocRefKindDerivedTo || kind == kDocRefKindDerivedFrom ||
      kind == kDocRefKindMasterProjectCopy) {
    return Error().Raise(E_INVALIDARG);
  }
  return SetTypeOfDocRefType(kind);
}

// ---- Set by hand and the type's privilege

HRESULT CKSDocRefType::put_SetByHand(VARIANT_BOOL setByHand) {
  HRESULT hr = WriteBool(kIdsSetByHand, setByHand);
  if (FAILED(hr)) return hr;
  hr = setByHand ? CreateOwnPrivilege() : RemoveOwnPrivilege();
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// A second creation takes the privilege of the same key again (and refreshes its texts).
HRESULT CKSDocRefType::CreateOwnPrivilege() {
  BStr category;
  HRESULT hr = KsLoadEdmString(Error(), kIdsDocRefCategory, &category);
  if (FAILED(hr)) return hr;
  std::unique_ptr<CPrivilegeCreator> creator;
  hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  if (FAILED(hr)) return hr;
  const LONG options =
      CPrivilegeCreator::kReuse | (kSetByHandPrivilege.toAllRoles ? CPrivilegeCreator::kGrantToAll : 0);
  return creator->CreatePrivilege(kSetByHandPrivilege, PersistentObject(), category.Get(), options, nullptr);
}

HRESULT CKSDocRefType::RemoveOwnPrivilege() {
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  if (FAILED(hr)) return hr;
  return creator->RemoveObjectPrivileges(PersistentObject(), &kSetByHandPrivilege, 1);
}

// ---- Allowed document types

HRESULT CKSDocRefType::UniqueDocumentType(REFGUID link, IDispatch** documentType) {
  if (!documentType) return Error().Raise(E_POINTER);
  *documentType = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> child;
  HRESULT hr = PersistentObject()->GetUniqueChild(link, &child);
  if (IsNoChild(hr) || (SUCCEEDED(hr) && !child)) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(wrapper.Get(), kKsDocumentTypeIid, documentType);
}

HRESULT CKSDocRefType::ReplaceDocumentType(REFGUID link, IDispatch* documentType) {
  if (!Bound()) return NotBound();
  ComPtr<IKSObject> replacement;
  if (documentType) {
    HRESULT hr = KsGetPersistentObjectInterface(this, documentType, &replacement);
    if (FAILED(hr)) return hr;
  }
  bool changed = false;
  for (;;) {
    ComPtr<IKSObject> child;
    HRESULT hr = PersistentObject()->GetUniqueChild(link, &child);
    if (IsNoChild(hr) || (SUCCEEDED(hr) && !child)) {
      Error().ClearErrorInfo();
      break;
    }
    if (SUCCEEDED(hr)) hr = PersistentObject()->RemoveChild(child.Get(), link);
    if (FAILED(hr)) {
      if (changed) GetSection()->Abort();
      return Error().TakeOver(hr, PersistentObject());
    }
    changed = true;
  }
  if (!replacement) return S_OK;
  HRESULT hr = PersistentObject()->AddRelation(nullptr, replacement.Get(), link, 0);
  if (FAILED(hr)) {
    if (changed) GetSection()->Abort();  // the former restriction is gone already
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSDocRefType::get_SourceDocumentType(IDispatch** documentType) {
  return UniqueDocumentType(kKsDocRefTypeSourceLink, documentType);
}
HRESULT CKSDocRefType::putref_SourceDocumentType(IDispatch* documentType) {
  return ReplaceDocumentType(kKsDocRefTypeSourceLink, documentType);
}
HRESULT CKSDocRefType::get_DestinationDocumentType(IDispatch** documentType) {
  return UniqueDocumentType(kKsDocRefTypeDestinationLink, documentType);
}
HRESULT CKSDocRefType::putref_DestinationDocumentType(IDispatch* documentType) {
  return ReplaceDocumentType(kKsDocRefTypeDestinationLink, documentType);
}

}  // namespace edm
