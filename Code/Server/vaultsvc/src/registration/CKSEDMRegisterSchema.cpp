// The classes, property sets and property definitions of the registration.
#include "registration/CKSEDMRegister.h"
#include "KsPersistentLocks.h"
#include "KsPropertyNames.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <string_view>

namespace edm {

namespace {

bool IsObjectLayerSet(std::u16string_view name) {
  return name == u"CommonPropertySet" || name == u"ContextPropertySet";
}

}  // namespace

HRESULT CKSEDMRegister::InstallClasses() {
  for (size_t index = 0; index < kKsSchemaClassCount; ++index) {
    HRESULT hr = MakeSets(KsSchemaSetsBeforeClass(index));
    if (SUCCEEDED(hr)) hr = InstallClass(index);
    if (FAILED(hr)) return hr;
  }
  // The object layer's class of property sets carries the model's own set about property sets.
  HRESULT hr = MakeAndFillSet(kKsPropertySetOfPropertySets);
  ComPtr<IKSClass> sets;
  if (SUCCEEDED(hr))
    hr = Error().TakeOverFailure(metaStore_->GetClass(BStr(kKsClassOfPropertySets), &sets), metaStore_.Get());
  if (SUCCEEDED(hr)) hr = AttachPropertySet(kKsPropertySetOfPropertySets, sets.Get());
  return hr;
}

HRESULT CKSEDMRegister::MakeSets(const char16_t* const* names) {
  for (; *names; ++names) {
    HRESULT hr = MakeAndFillSet(*names);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A class: made, its storages, its own property sets made and filled, its option, security and sets attached.
HRESULT CKSEDMRegister::InstallClass(size_t index) {
  const KsClassSpec& spec = kKsSchemaClasses[index];
  HRESULT hr = classHook_ ? classHook_(spec.name) : S_OK;
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IKSClass> cls;
  hr = EnsureClass(spec, &cls);
  if (SUCCEEDED(hr) && spec.storagesFirst) hr = AddStorages(cls.Get(), spec.storages, spec.storageCount);
  if (FAILED(hr)) return hr;
  if (const char16_t* optional = KsSchemaOptionalSetBeforeOwnSets(index);
      optional && FAILED(MakeAndFillSet(optional))) {
    Error().ClearErrorInfo();  // the class serves without it
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < spec.setCount; ++i) {
    const KsPropertySetSpec* own = KsFindSchemaPropertySet(spec.sets[i]);
    // A set shared with an earlier class was filled there.
    if (own && own->rows && !IsObjectLayerSet(spec.sets[i]) && !filled_.count(spec.sets[i])) {
      hr = MakeAndFillSet(spec.sets[i]);
    }
  }
  if (const char16_t* after = KsSchemaSetAfterOwnSets(index); SUCCEEDED(hr) && after) hr = MakeAndFillSet(after);
  if (SUCCEEDED(hr) && !spec.storagesFirst) hr = AddStorages(cls.Get(), spec.storages, spec.storageCount);
  if (SUCCEEDED(hr) && spec.option >= 0) {
    hr = Error().TakeOverFailure(cls->put_InheritanceStyle(spec.option), cls.Get());
  }
  const bool securityFirst = spec.security && spec.security->moment == KsSecurityMoment::BeforeSets;
  if (SUCCEEDED(hr) && securityFirst) hr = WriteClassSecurity(cls.Get(), *spec.security);
  for (size_t i = 0; SUCCEEDED(hr) && i < spec.setCount; ++i) hr = AttachPropertySet(spec.sets[i], cls.Get());
  if (SUCCEEDED(hr) && spec.security && !securityFirst) hr = WriteClassSecurity(cls.Get(), *spec.security);
  return hr;
}

// Found by name or made with its behaviour class; an existing class keeps its behaviour class. Both get the
// display name of this registration.
HRESULT CKSEDMRegister::EnsureClass(const KsClassSpec& spec, IKSClass** cls) {
  HRESULT hr = metaStore_->GetClass(BStr(spec.name), cls);
  if (hr == KSOM_E_KSCLASSNOTFOUND) {
    Error().ClearErrorInfo();
    hr = metaStore_->AddClass(BStr(spec.name), cls);
    if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
    hr = Error().TakeOverFailure((*cls)->put_ProgID(BStr(spec.behaviour)), *cls);
    if (FAILED(hr)) return hr;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, metaStore_.Get());
  }
  return Error().TakeOverFailure((*cls)->put_DisplayName(BStr(spec.displayName)), *cls);
}

// Found by name or made; only a new set gets its display name.
HRESULT CKSEDMRegister::EnsurePropertySet(const char16_t* name, const char16_t* displayName, IKSPropertySet** set) {
  HRESULT hr = metaStore_->GetPropertySet(BStr(name), set);
  if (hr != KSOM_E_KSPROPERTYSETNOTFOUND) return Error().TakeOverFailure(hr, metaStore_.Get());
  Error().ClearErrorInfo();
  hr = metaStore_->AddPropertySet(BStr(name), set);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  if (!displayName) return S_OK;
  return Error().TakeOverFailure((*set)->put_DisplayName(BStr(displayName)), *set);
}

HRESULT CKSEDMRegister::MakeAndFillSet(const char16_t* name) {
  const KsPropertySetSpec* spec = KsFindSchemaPropertySet(name);
  if (!spec) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = EnsurePropertySet(spec->name, spec->displayName, &set);
  if (SUCCEEDED(hr)) hr = AddPropertyDefinitions(set.Get(), *spec);
  if (SUCCEEDED(hr)) filled_.insert(spec->name);
  return hr;
}

// Each row found or made, then written and locked; the set is unlocked once, before its first new definition,
// and locked at the end.
HRESULT CKSEDMRegister::AddPropertyDefinitions(IKSPropertySet* set, const KsPropertySetSpec& spec) {
  bool setUnlocked = false;
  for (size_t i = 0; i < spec.count; ++i) {
    const KsPropertyRow& row = spec.rows[i];
    HRESULT hr = WriteDefinition(set, row, row.location >= 0 ? row.location : spec.location, &setUnlocked);
    if (FAILED(hr)) return hr;
  }
  return SetLock(set, true);
}

HRESULT CKSEDMRegister::WriteDefinition(IKSPropertySet* set, const KsPropertyRow& row, LONG location,
                                        bool* setUnlocked) {
  const OLECHAR* name = nullptr;
  LONG elementType = 0;
  BOOL local = FALSE;
  if (FAILED(KsDecodePropertyName(row.name, true, &name, &elementType, &local))) {
    return Error().Raise(E_UNEXPECTED);
  }
  BStr nameText(name);
  ComPtr<DKSPropertyDef2> def;
  HRESULT hr = set->GetPropertyDef(nameText, &def);
  if (hr == KSOM_E_KSPROPERTYDEFNOTFOUND) {
    Error().ClearErrorInfo();
    hr = *setUnlocked ? S_OK : SetLock(set, false);
    *setUnlocked = true;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(set->CreatePropertyDef(nameText, elementType, &def), set);
  } else if (SUCCEEDED(hr)) {
    hr = SetLock(def.Get(), false);
  } else {
    Error().TakeOver(hr, set);
  }
  if (FAILED(hr)) return hr;
  DKSPropertyDef2* d = def.Get();
  hr = d->put_DisplayName(BStr(row.displayName));
  if (SUCCEEDED(hr)) hr = d->put_Type(row.type);
  if (SUCCEEDED(hr)) hr = d->put_Length(row.size);
  if (SUCCEEDED(hr)) hr = d->put_PropertyLocation(location);
  if (FAILED(hr)) return Error().TakeOver(hr, d);
  return SetLock(d, true);
}

// Added to the class's sets unless the class has it already.
HRESULT CKSEDMRegister::AttachPropertySet(const char16_t* name, IKSClass* cls) {
  ComPtr<IKSPropertySet> present;
  HRESULT hr = cls->GetPropertySet(BStr(name), &present);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_KSPROPERTYSETNOTFOUND) return Error().TakeOver(hr, cls);
  Error().ClearErrorInfo();
  ComPtr<IKSPropertySet> set;
  hr = Error().TakeOverFailure(metaStore_->GetPropertySet(BStr(name), &set), metaStore_.Get());
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(cls->get_PropertySets(&view), cls);
  ComPtr<IKSTableViewCollection> sets;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &sets);
  if (FAILED(hr)) return hr;
  VariantValue item, none;
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = set.Detach();
  hr = sets->Add(item.Get(), none.Get(), none.Get(), none.Get());
  return Error().TakeOverFailure(hr, sets.Get());
}

// Locks or unlocks the persistent object behind a schema wrapper; one already in that state counts as success.
HRESULT CKSEDMRegister::SetLock(IUnknown* wrapper, bool lock) {
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(wrapper, IID_IPersistKSObject, &persist);
  ComPtr<IUnknown> object;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->GetPersistentObject(&object), persist.Get());
  if (SUCCEEDED(hr) && !object) hr = Error().Raise(E_UNEXPECTED);
  if (FAILED(hr)) return hr;
  return KsSetPersistentObjectLock(&Error(), object.Get(), lock);
}

}  // namespace edm
