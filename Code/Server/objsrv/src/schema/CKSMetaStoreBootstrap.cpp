// The meta store's bootstrap schema: the class IDs of the sixteen built-in kinds, and the verification and
// completion of the built-in classes and property sets (KsBootstrapSchema.h has the tables).
#include "CKSClass.h"
#include "CKSMetaStore.h"

#include "CKSPropertySet.h"
#include "KsBootstrapSchema.h"
#include "KsModelIds.h"
#include "KsPropertyPath.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr LONG kIdOwn = 1;
constexpr LONG kIdEffectivity = 2;

constexpr OLECHAR kPropertyLocationName[] = u"_PROPERTY_LOCATION";

// The rows of the two sets through which names and shapes are written.
constexpr size_t kInternalNameRow = 0, kDisplayNameRow = 1;
constexpr size_t kTypeRow = 0, kLengthRow = 1, kEffectivityRow = 2;

// The names and shapes are written through fixed rows of sets 0 and 1; the tables must keep them there.
bool NameAndShapeRowsAreInPlace() {
  auto sets = KsBootstrapPropertySets();
  if (sets.size() < 2) return false;
  const auto& common = sets[0];
  const auto& definition = sets[1];
  return common.nameId == KsBootstrapText(102) && common.definitions.size() >= 2 &&
         common.definitions[kInternalNameRow].nameId == KsBootstrapText(110) &&
         common.definitions[kDisplayNameRow].nameId == KsBootstrapText(113) &&
         definition.nameId == KsBootstrapText(104) && definition.definitions.size() >= 3 &&
         definition.definitions[kTypeRow].nameId == KsBootstrapText(116) &&
         definition.definitions[kLengthRow].nameId == KsBootstrapText(118) &&
         definition.definitions[kEffectivityRow].nameId == KsBootstrapText(120);
}

VariantValue TextValue(const OLECHAR* text) { return VariantValue(text ? text : u""); }

VariantValue IntValue(VARTYPE type, LONG value) {
  VariantValue result;
  result.Ptr()->vt = type;
  if (type == VT_I2) {
    result.Ptr()->iVal = static_cast<SHORT>(value);
  } else {
    result.Ptr()->lVal = value;
  }
  return result;
}

}  // namespace

// ---- Class IDs of the kinds

HRESULT CKSMetaStore::GetBootstrapClassID(LONG kind, GUID* classId) {
  if (!classId) return Error().Raise(E_INVALIDARG);
  *classId = GUID{};
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  const KsBootstrapKind* entry = KsBootstrapKindOf(kind);
  if (!entry) return Error().Raise(E_INVALIDARG);
  VariantValue stored;
  HRESULT hr = ReadSetting(entry->attribute, stored.Ptr());
  if (FAILED(hr)) return hr;
  if (stored.Type() == VT_BSTR) {
    hr = CLSIDFromString(stored.Get().bstrVal, classId);
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  }
  if (stored.Type() != VT_NULL && stored.Type() != VT_EMPTY) return Error().Raise(E_UNEXPECTED);
  // Never written: the kind gets its class ID now, kept for good.
  if (!ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  GUID made{};
  hr = ExtendedSection()->NewObjectId(&made);
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  hr = StoreBootstrapClassID(kind, made);
  if (SUCCEEDED(hr)) *classId = made;
  return hr;
}

HRESULT CKSMetaStore::StoreBootstrapClassID(LONG kind, REFGUID classId) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  const KsBootstrapKind* entry = KsBootstrapKindOf(kind);
  if (!entry) return Error().Raise(E_INVALIDARG);
  OLECHAR text[40];
  if (StringFromGUID2(classId, text, 40) == 0) return Error().Raise(E_UNEXPECTED);
  return WriteSetting(entry->attribute, kIdEffectivity, TextValue(text).Get());
}

// ---- The whole schema

HRESULT CKSMetaStore::EnsureBootstrap() {
  if (!PersistentObject() || !ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  if (!NameAndShapeRowsAreInPlace()) return Error().Raise(E_UNEXPECTED);
  for (const KsBootstrapPropertySet& set : KsBootstrapPropertySets()) {
    HRESULT hr = EnsureBootstrapPropertySet(set);
    if (FAILED(hr)) return hr;
  }
  auto kinds = KsBootstrapKinds();
  for (size_t kind = 0; kind < kinds.size(); ++kind) {
    HRESULT hr = EnsureBootstrapClass(static_cast<LONG>(kind), kinds[kind]);
    if (FAILED(hr)) return hr;
  }
  for (const KsBootstrapKind& entry : kinds) {
    HRESULT hr = AttachBootstrapSets(entry);
    if (FAILED(hr)) return hr;
  }
  bootstrapDone_ = 1;
  return S_OK;
}

HRESULT CKSMetaStore::LoadText(UINT id, BSTR* text) { return Error().LoadStringBstr(id, text); }

// ---- Property sets and their definitions

HRESULT CKSMetaStore::EnsureBootstrapPropertySet(const KsBootstrapPropertySet& table) {
  BStr name, displayName;
  HRESULT hr = LoadText(table.nameId, &name);
  if (SUCCEEDED(hr)) hr = LoadText(table.displayId, &displayName);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> found;
  hr = GetPropertySet(name, &found);
  bool existed = SUCCEEDED(hr);
  if (FAILED(hr)) {
    if (FAILED(ClearExpected(hr, KSOM_E_KSPROPERTYSETNOTFOUND))) return hr;
    hr = CreatePropertySet(TRUE, name, displayName, &found);
    if (FAILED(hr)) return hr;
  }
  ComPtr<IUnknown> persistent;
  hr = KsGetPersistentObjectOf(Error(), found.Get(), &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, &object);
  if (FAILED(hr)) return hr;
  if (existed) {
    ComPtr<IKSExtendedObject> extended;
    hr = Error().Ask(object.Get(), IID_IKSExtendedObject, &extended);
    if (SUCCEEDED(hr) && FAILED(hr = extended->Unlock(0, 0, 0))) Error().TakeOver(hr, extended.Get());
    if (FAILED(hr)) return hr;
  }
  ComPtr<CKSPropertySet> set;
  hr = CKSPropertySet::CreateInstanceRaw(Error(), library_, GetSection(), object.Get(), &set);
  if (FAILED(hr)) return hr;
  return EnsureBootstrapDefinitions(set.Get(), object.Get(), table);
}

// The definitions of a set in table order, chained from the set in that order; each one (re)gets its names
// and shape from the table.
HRESULT CKSMetaStore::EnsureBootstrapDefinitions(CKSPropertySet* set, IKSObject* setObject,
                                                 const KsBootstrapPropertySet& table) {
  ComPtr<IKSObject> owner(setObject);
  bool ownerIsSet = true;
  for (const KsBootstrapDefinition& record : table.definitions) {
    ComPtr<IKSObject> definition;
    bool created = false;
    HRESULT hr = EnsureBootstrapDefinition(set, record, &definition, &created);
    if (SUCCEEDED(hr) && created && FAILED(hr = owner->AddRelation(nullptr, definition.Get(), kKsDefinitionOrderLink, 0))) {
      Error().TakeOver(hr, owner.Get());
    }
    if (SUCCEEDED(hr) && !ownerIsSet) hr = LockAgain(owner.Get());
    if (FAILED(hr)) return hr;
    owner = std::move(definition);
    ownerIsSet = false;
  }
  return ownerIsSet ? S_OK : LockAgain(owner.Get());
}

HRESULT CKSMetaStore::EnsureBootstrapDefinition(CKSPropertySet* set, const KsBootstrapDefinition& record,
                                                IKSObject** object, bool* created) {
  BStr name, displayName;
  LONG elementType = 0;
  BOOL local = FALSE;
  HRESULT hr = KsGetPropertyPathInSetEx(Error(), 0, record.nameId, &name, &elementType, &local);
  if (SUCCEEDED(hr)) hr = LoadText(record.displayId, &displayName);
  if (FAILED(hr)) return hr;
  ComPtr<DKSPropertyDef2> definition;
  hr = set->GetPropertyDef(name, &definition);
  if (SUCCEEDED(hr)) {
    ComPtr<IUnknown> persistent;
    hr = KsGetPersistentObjectOf(Error(), definition.Get(), &persistent);
    if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, object);
    ComPtr<IKSExtendedObject> extended;
    if (SUCCEEDED(hr)) hr = Error().Ask(*object, IID_IKSExtendedObject, &extended);
    if (SUCCEEDED(hr) && FAILED(hr = extended->Unlock(0, 0, 0))) Error().TakeOver(hr, extended.Get());
  } else if (SUCCEEDED(hr = ClearExpected(hr, KSOM_E_KSPROPERTYDEFNOTFOUND))) {
    hr = set->CreatePropertyDefInternal(name, elementType, &definition, object,
                                        static_cast<IKSExtendedMetaStore*>(this), -1, 0);
    if (FAILED(hr)) Error().AssignFrom(set->Error());
    *created = SUCCEEDED(hr);
  }
  if (SUCCEEDED(hr) && (!*object || !definition)) hr = Error().Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr)) hr = SetBootstrapNames(*object, name, displayName);
  if (SUCCEEDED(hr)) hr = SetDefinitionShape(*object, record, elementType, local);
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSPropertyDef> internal;
  hr = Error().Ask(definition.Get(), IID_IInternalKSPropertyDef, &internal);
  if (SUCCEEDED(hr) && FAILED(hr = internal->RegisterAttribute(elementType))) Error().TakeOver(hr, internal.Get());
  return hr;
}

// Locks a schema object again after its update; an object that is locked already counts as locked.
HRESULT CKSMetaStore::LockAgain(IKSObject* object) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->Lock(0, 0, 0);
  if (hr == E_KSCI_LOCKED) return ClearExpected(hr, E_KSCI_LOCKED);
  return FAILED(hr) ? Error().TakeOver(hr, extended.Get()) : S_OK;
}

HRESULT CKSMetaStore::WriteByName(IKSObject* object, UINT setId, UINT nameId, const VARIANT& value) {
  BStr path;
  LONG elementType = 0;
  BOOL local = FALSE;
  HRESULT hr = KsGetPropertyPathInSetEx(Error(), setId, nameId, &path, &elementType, &local);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (SUCCEEDED(hr) && FAILED(hr = extended->SetAttribute(local, elementType, path, value))) {
    Error().TakeOver(hr, extended.Get());
  }
  return hr;
}

HRESULT CKSMetaStore::SetBootstrapNames(IKSObject* object, const OLECHAR* name, const OLECHAR* displayName) {
  if (!NameAndShapeRowsAreInPlace()) return Error().Raise(E_UNEXPECTED);
  const KsBootstrapPropertySet& common = KsBootstrapPropertySets()[0];
  HRESULT hr = WriteByName(object, common.nameId, common.definitions[kInternalNameRow].nameId, TextValue(name).Get());
  if (FAILED(hr)) return hr;
  return WriteByName(object, common.nameId, common.definitions[kDisplayNameRow].nameId, TextValue(displayName).Get());
}

HRESULT CKSMetaStore::SetDefinitionShape(IKSObject* object, const KsBootstrapDefinition& record, LONG elementType,
                                         BOOL local) {
  if (!NameAndShapeRowsAreInPlace()) return Error().Raise(E_UNEXPECTED);
  const KsBootstrapPropertySet& shape = KsBootstrapPropertySets()[1];
  HRESULT hr = WriteByName(object, shape.nameId, shape.definitions[kTypeRow].nameId, IntValue(VT_I4, record.type).Get());
  if (SUCCEEDED(hr)) {
    hr = WriteByName(object, shape.nameId, shape.definitions[kLengthRow].nameId, IntValue(VT_I2, record.length).Get());
  }
  if (SUCCEEDED(hr)) {
    hr = WriteByName(object, shape.nameId, shape.definitions[kEffectivityRow].nameId,
                     IntValue(VT_I4, elementType).Get());
  }
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  hr = Error().Ask(object, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr location(kPropertyLocationName);
  hr = extended->SetAttribute(kIdOwn, kIdEffectivity, location, IntValue(VT_I4, local ? 1 : 0).Get());
  return FAILED(hr) ? Error().TakeOver(hr, extended.Get()) : S_OK;
}

// ---- Classes

HRESULT CKSMetaStore::EnsureBootstrapClass(LONG kind, const KsBootstrapKind& entry) {
  BStr name, displayName;
  HRESULT hr = LoadText(entry.nameId, &name);
  if (SUCCEEDED(hr)) hr = LoadText(entry.displayId, &displayName);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  hr = GetClass(name, &cls);
  if (FAILED(hr)) {
    if (FAILED(ClearExpected(hr, KSOM_E_KSCLASSNOTFOUND))) return hr;
    GUID id{};
    hr = GetBootstrapClassID(kind, &id);
    if (SUCCEEDED(hr)) hr = CreateClass(TRUE, name, id, &cls);
    BStr progId(entry.wrapperClsid);
    if (SUCCEEDED(hr) && FAILED(hr = CKSClass::PutBootstrapProgId(cls.Get(), progId))) Error().TakeOver(hr, cls.Get());
    if (FAILED(hr)) return hr;
  }
  hr = cls->put_DisplayName(displayName);
  if (SUCCEEDED(hr)) hr = cls->put_InheritanceStyle(entry.inheritanceStyle);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  if (kind != kKsKindContext) return S_OK;
  ComPtr<IKSRoleBasedSecuredClass> secured;
  hr = Error().Ask(cls.Get(), IID_IKSRoleBasedSecuredClass, &secured);
  if (FAILED(hr)) return hr;
  OLECHAR role[40];
  if (StringFromGUID2(kKsSubContextLink, role, 40) == 0) return Error().Raise(E_UNEXPECTED);
  BStr roleText(role);
  hr = secured->put_IsEnclosure(VARIANT_TRUE);
  if (SUCCEEDED(hr)) hr = secured->put_EnclosureLinkRole(roleText);
  return FAILED(hr) ? Error().TakeOver(hr, secured.Get()) : S_OK;
}

// Links each property set of the kind below its class (once), then locks the set again.
HRESULT CKSMetaStore::AttachBootstrapSets(const KsBootstrapKind& entry) {
  if (entry.propertySets.empty()) return S_OK;
  BStr className;
  HRESULT hr = LoadText(entry.nameId, &className);
  ComPtr<IKSClass> cls;
  if (SUCCEEDED(hr)) hr = GetClass(className, &cls);
  ComPtr<IUnknown> classPersistent;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), cls.Get(), &classPersistent);
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = Error().Ask(classPersistent.Get(), IID_IKSObject, &classObject);
  if (FAILED(hr)) return hr;
  for (UINT setId : entry.propertySets) {
    BStr setName;
    hr = LoadText(setId, &setName);
    ComPtr<IKSPropertySet> set;
    if (SUCCEEDED(hr)) hr = GetPropertySet(setName, &set);
    ComPtr<IUnknown> setPersistent;
    if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), set.Get(), &setPersistent);
    ComPtr<IKSObject> setObject;
    if (SUCCEEDED(hr)) hr = Error().Ask(setPersistent.Get(), IID_IKSObject, &setObject);
    LONG attached = 0;
    if (SUCCEEDED(hr) && FAILED(hr = classObject->HasChild(setObject.Get(), kKsClassPropertySetLink, &attached))) {
      Error().TakeOver(hr, classObject.Get());
    }
    if (SUCCEEDED(hr) && !attached &&
        FAILED(hr = classObject->AddRelation(nullptr, setObject.Get(), kKsClassPropertySetLink, 0))) {
      Error().TakeOver(hr, classObject.Get());
    }
    if (SUCCEEDED(hr)) hr = LockAgain(setObject.Get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
