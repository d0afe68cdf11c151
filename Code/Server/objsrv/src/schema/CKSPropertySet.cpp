#include "CKSPropertySet.h"

#include "CKSError.h"
#include "CKSPropertyDef.h"
#include "KsPropertyNameIds.h"
#include "CLibrary.h"
#include "CKSEnumerator.h"
#include "KsModelIds.h"
#include "KsSchemaName.h"
#include "KsSchemaServices.h"
#include "KsSectionLinkSite.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>
#include <string>

namespace {

constexpr OLECHAR kExportAttribute[] = u"KSPropertySetPropertySet._EXPORT";
constexpr LONG kBootstrapPropertyDefKind = 3;
// An enumerator of this kind yields the typed wrappers of the linked definitions.
constexpr LONG kDefinitionEnumeratorKind = 4;

// The one child view: the set's definitions, in the order of their chain, with events routed to the set.
const KsChildViewEntry kDefinitionsView[] = {
    {1, &kKsPropertySetDefinitionLink, &kKsDefinitionOrderLink, &IID_DKSPropertyDef2, IDS_PN_PROPERTYDEFPROPERTYSET},
};

// The links that keep a definition in use: field-path levels, workflows and navigation filters, document and
// project workflows; each with the refusal of a removal.
struct UseCheck {
  GUID linkClass;
  HRESULT refusal;
};
const UseCheck kUseChecks[] = {
    {{0x04750740, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}, KSOM_E_CANNOTREMOVEPROPERTY},
    {kKsFilterPropertyDefLink, KSOM_E_CANNOTREMOVEPROPERTY2},
    {kKsAssignedPropertyDefLink, KSOM_E_CANNOTREMOVEPROPERTY3},
};

// Unlocks a locked object for the life of the guard and locks it again at its end.
class KsUnlockedForChange {
 public:
  explicit KsUnlockedForChange(IInternalKSObject2* object) : object_(object) {
    LONG locked = 0;
    result_ = object_->IsLocked(&locked, 0, 0);
    if (SUCCEEDED(result_) && locked) {
      result_ = object_->Unlock(0, 0, 0);
      relock_ = SUCCEEDED(result_);
    }
  }
  ~KsUnlockedForChange() {
    if (relock_) object_->Lock(0, 0, 0);
  }
  KsUnlockedForChange(const KsUnlockedForChange&) = delete;
  KsUnlockedForChange& operator=(const KsUnlockedForChange&) = delete;
  HRESULT Result() const { return result_; }

 private:
  IInternalKSObject2* object_;
  HRESULT result_ = S_OK;
  bool relock_ = false;
};

}  // namespace

const GUID kKsPropertySetMetaClassId = {0x67CB6C13, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSPropertySet::CKSPropertySet(CLibrary* library)
    : CKSMetaObject(0, library, kKsPropertySetMetaClassId), libraryRef_(library) {
  Error().SetInterfaceId(IID_IKSPropertySet);
  InitTypeInfo(IID_IKSPropertySet, static_cast<IKSPropertySet3*>(this));
}

CKSPropertySet::~CKSPropertySet() = default;

void* CKSPropertySet::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSPropertySet || iid == IID_IKSPropertySet2 || iid == IID_IKSPropertySet3) {
    return static_cast<IKSPropertySet3*>(this);
  }
  if (iid == IID_IKSPropertyDefContainer) return static_cast<IKSPropertyDefContainer*>(this);
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSPropertySet::CreateInstanceRaw(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                          CKSPropertySet** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertySet> set;
  set.Attach(new (std::nothrow) CKSPropertySet(library));
  if (!set) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = set->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(set->Error());
    return hr;
  }
  *out = set.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IKSPropertySet** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSPropertySet> set;
  HRESULT hr = CreateInstanceRaw(error, library, section, object, set.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = static_cast<IKSPropertySet3*>(set.Detach());
  return S_OK;
}

HRESULT CKSPropertySet::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                       IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = CreateInstance(error, library, section, object, set.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = set.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::InitializeObject(IUnknown* section, IUnknown* object) {
  if (ExtensionTableCount() == 0) {
    HRESULT hr = SetExtensionTable(1, kDefinitionsView);
    if (FAILED(hr)) return hr;
  }
  return InitPersist(section, object);
}

HRESULT CKSPropertySet::CheckObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSPropertySet::get_InternalName(BSTR* name) { return ReadInternalName(name); }

HRESULT CKSPropertySet::get_DisplayName(BSTR* name) { return ReadDisplayName(name); }

// A property set's name is the vault's configuration: a caller in a section renames it only with the right to
// change the configuration.
HRESULT CKSPropertySet::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckConfigurationObjectChange();
  return FAILED(hr) ? hr : WriteDisplayName(name);
}

HRESULT CKSPropertySet::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  GUID objectId{};
  hr = PersistentObject()->GetID(&objectId);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *id = KsGuidText(objectId);
  return *id ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSPropertySet::FindPropertyDef(const OLECHAR* name, CKSPropertyDef** def) {
  ComPtr<IKSObject> child;
  BStr wanted(name);
  HRESULT hr = PersistentObject()->FindChildByInternalName(kKsPropertySetDefinitionLink, wanted, &child);
  if (SUCCEEDED(hr) && !child) hr = KSOM_E_OBJECTNOTFOUND;
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, PersistentObject());
    if (hr != KSOM_E_OBJECTNOTFOUND) Error().LogIfListed(hr);
    return Error().Raise(KSOM_E_KSPROPERTYDEFNOTFOUND, 1, name);
  }
  // A definition's typed wrapper is a CKSPropertyDef over the same section and object.
  hr = CKSPropertyDef::CreateInstanceRaw(Error(), libraryRef_.Get(), GetSection(), child.Get(), def);
  if (FAILED(hr)) Error().Publish();
  return hr;
}

HRESULT CKSPropertySet::GetPropertyDef(BSTR name, DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<CKSPropertyDef> found;
  hr = FindPropertyDef(name, &found);
  if (FAILED(hr)) return hr;
  *def = static_cast<DKSPropertyDef2*>(found.Detach());
  return S_OK;
}

HRESULT CKSPropertySet::CheckNewName(const OLECHAR* name) {
  if (KsCheckSchemaName(name) != S_OK) return Error().Raise(KSOM_E_INVALIDNAME, 0, name);
  ComPtr<CKSPropertyDef> existing;
  HRESULT hr = FindPropertyDef(name, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_KSPROPERTYDEFEXISTS, 0, name);
  if (hr != KSOM_E_KSPROPERTYDEFNOTFOUND) return hr;
  Error().ClearErrorInfo();
  return S_OK;
}

HRESULT CKSPropertySet::PropertyDefClassId(IUnknown* metaStore, GUID* classId) {
  ComPtr<IUnknown> store(metaStore);
  if (!store) {
    ComPtr<IKSMetaStore> sections;
    HRESULT hr = GetSection()->get_MetaStore(&sections);
    if (SUCCEEDED(hr) && !sections) hr = KSOM_E_CANNOTGETMETASTORE;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    store = sections;
  }
  ComPtr<IKSExtendedMetaStore> extended;
  HRESULT hr = Error().Ask(store.Get(), IID_IKSExtendedMetaStore, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->GetBootstrapClassID(kBootstrapPropertyDefKind, classId);
  return Error().TakeOverFailure(hr, extended.Get());
}

HRESULT CKSPropertySet::MakeDefinitionObject(IUnknown* metaStore, IKSObject** object) {
  GUID classId{};
  HRESULT hr = PropertyDefClassId(metaStore, &classId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedSection> section;
  hr = KsGetExtendedSection(Error(), GetSection(), &section);
  if (FAILED(hr)) return hr;
  hr = section->CreateObjectEx(classId, 0, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return Error().TakeOverFailure(hr, section.Get());
}

HRESULT CKSPropertySet::NameAndLink(const OLECHAR* name, CKSPropertyDef* def, IKSObject* object) {
  if (name) {
    BStr text(name);
    HRESULT hr = object->PutInternalName(text);
    if (FAILED(hr)) return Error().TakeOver(hr, object);
    hr = def->put_DisplayName(text);
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<DKSPropertyDef2*>(def));
  }
  // The new definition belongs to no set yet, so the definitions view's check would allow it: link it here.
  HRESULT hr = PersistentObject()->AddRelation(nullptr, object, kKsPropertySetDefinitionLink, 0);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSPropertySet::AbortAfter(HRESULT hr) {
  // The store was changed: the transaction must not commit a half-made definition.
  if (GetSection()) GetSection()->Abort();
  return hr;
}

HRESULT CKSPropertySet::CreatePropertyDefObject(const OLECHAR* name, LONG effectivityType, IUnknown* metaStore,
                                                LONG vt, BOOL checkName, CKSPropertyDef** def,
                                                IKSObject** object) {
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  if (name) {
    hr = CheckNewName(name);
    if (FAILED(hr)) return hr;
  }
  if (checkName) {
    hr = CheckAttributeName(name, vt);
    if (FAILED(hr)) return hr;
  }
  Error().ClearErrorInfo();
  hr = MakeDefinitionObject(metaStore, object);
  if (FAILED(hr)) return hr;
  hr = CKSPropertyDef::CreateInstanceRaw(Error(), libraryRef_.Get(), GetSection(), *object, def);
  if (FAILED(hr)) {
    Error().Publish();
    return AbortAfter(hr);
  }
  hr = NameAndLink(name, *def, *object);
  if (FAILED(hr)) return AbortAfter(hr);
  hr = (*def)->put_EffectivityTypes(effectivityType);
  if (FAILED(hr)) {
    Error().TakeOver(hr, static_cast<DKSPropertyDef2*>(*def));
    return AbortAfter(hr);
  }
  return S_OK;
}

HRESULT CKSPropertySet::CreatePropertyDefInternal(const OLECHAR* name, LONG effectivityType, DKSPropertyDef2** def,
                                                  IKSObject** object, IUnknown* metaStore, LONG vt,
                                                  BOOL checkName) {
  if (def) *def = nullptr;
  if (object) *object = nullptr;
  ComPtr<CKSPropertyDef> made;
  ComPtr<IKSObject> madeObject;
  HRESULT hr = CreatePropertyDefObject(name, effectivityType, metaStore, vt, checkName, &made, &madeObject);
  if (FAILED(hr)) return hr;
  if (def) *def = static_cast<DKSPropertyDef2*>(made.Detach());
  if (object) *object = madeObject.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::CreatePropertyDef(BSTR name, LONG effectivityTypes, DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  ComPtr<CKSPropertyDef> made;
  ComPtr<IKSObject> object;
  HRESULT hr = CreatePropertyDefObject(name, effectivityTypes, nullptr, -1, FALSE, &made, &object);
  if (FAILED(hr)) return hr;
  // The default type, long integer, is not entered in the engine's catalogue.
  made->SetRegistrationSuspended(1);
  hr = made->put_Type(4);
  made->SetRegistrationSuspended(0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, static_cast<DKSPropertyDef2*>(made.Get()));
    return AbortAfter(hr);
  }
  *def = static_cast<DKSPropertyDef2*>(made.Detach());
  return S_OK;
}

HRESULT CKSPropertySet::CreatePropertyDefOfType(BSTR name, LONG effectivityTypes, LONG type,
                                                DKSPropertyDef2** def) {
  if (!def) return Error().Raise(E_INVALIDARG);
  *def = nullptr;
  if (SysStringLen(name) == 0) return Error().Raise(E_INVALIDARG);
  VARTYPE vt = VT_EMPTY;
  HRESULT hr = Error().PropertyTypeToVarType(type, &vt);
  if (FAILED(hr)) return hr;
  ComPtr<CKSPropertyDef> made;
  ComPtr<IKSObject> object;
  hr = CreatePropertyDefObject(name, effectivityTypes, nullptr, vt, TRUE, &made, &object);
  if (FAILED(hr)) return hr;
  // The type write enters "<set>.<name>" in the engine's catalogue; its failure is the creation's.
  hr = made->put_Type(type);
  if (FAILED(hr)) {
    Error().TakeOver(hr, static_cast<DKSPropertyDef2*>(made.Get()));
    return AbortAfter(hr);
  }
  *def = static_cast<DKSPropertyDef2*>(made.Detach());
  return S_OK;
}

HRESULT CKSPropertySet::ListCatalogue(std::vector<std::pair<std::u16string, VARTYPE>>* entries) {
  ComPtr<IKSCompoundItemService> items;
  HRESULT hr = KsGetCompoundItemService(Error(), GetSection(), &items);
  if (FAILED(hr)) return hr;
  SAFEARRAY* names = nullptr;
  SAFEARRAY* types = nullptr;
  hr = items->ListAttributes(&names, &types);
  if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
  LONG upper = -1;
  if (names && SafeArrayGetUBound(names, 1, &upper) == S_OK) {
    for (LONG i = 0; i <= upper; ++i) {
      BSTR entry = nullptr;
      USHORT vt = VT_EMPTY;
      if (SafeArrayGetElement(names, &i, &entry) != S_OK) break;
      if (types) SafeArrayGetElement(types, &i, &vt);
      entries->emplace_back(entry ? std::u16string(entry, SysStringLen(entry)) : std::u16string(), vt);
      SysFreeString(entry);
    }
  }
  SafeArrayDestroy(names);
  SafeArrayDestroy(types);
  return S_OK;
}

HRESULT CKSPropertySet::CheckAttributeName(const OLECHAR* name, LONG vt) {
  if (!name) return S_OK;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr setName;
  hr = get_InternalName(&setName);
  if (FAILED(hr)) return hr;
  if (setName.Empty()) return S_OK;
  std::u16string fullName(setName.View());
  fullName += u'.';
  fullName += name;
  std::vector<std::pair<std::u16string, VARTYPE>> entries;
  hr = ListCatalogue(&entries);
  if (FAILED(hr)) return hr;
  for (const auto& [entryName, entryType] : entries) {
    if (!CvIEquals(entryName, fullName)) continue;
    if (vt == -1) return Error().Raise(KSOM_E_PROPDEFNAMENOTUNIQUE, 0, fullName.c_str());
    if (vt != entryType) return Error().Raise(KSOM_E_PROPDEFTYPECHANGED, 0, fullName.c_str());
    return S_OK;
  }
  return S_OK;
}

HRESULT CKSPropertySet::get_PropertyDefs(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> opened;
  hr = GetChildView(KSOM_E_CANNOTLOADKSPROPERTYDEFCOLLECTION, 0, &opened);
  if (FAILED(hr)) return hr;
  return Error().Ask(opened.Get(), IID_IDispatch, view);
}

HRESULT CKSPropertySet::EnumDefinitions(IEnumVARIANT** enumerator) {
  *enumerator = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IEnumKSLINK> links;
  hr = PersistentObject()->EnumChildren(kKsPropertySetDefinitionLink, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // A section that is no link site itself is reached through the adapter, as the object's link enumerators are.
  ComPtr<IKSLinkSectionSite> site;
  hr = KsGetLinkSectionSite(Error(), GetSection(), &site);
  if (FAILED(hr)) return hr;
  ComPtr<DKSEnumerator> made;
  hr = CKSEnumerator::CreateInstance(Error(), kDefinitionEnumeratorKind, static_cast<IKSPropertySet3*>(this),
                                     site.Get(), links.Get(), 0, &made);
  if (FAILED(hr)) return hr;
  return Error().Ask(made.Get(), IID_IEnumVARIANT, enumerator);
}

HRESULT CKSPropertySet::EnumPropertyDefs(IUnknown** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  *enumerator = nullptr;
  ComPtr<IEnumVARIANT> made;
  HRESULT hr = EnumDefinitions(&made);
  if (FAILED(hr)) return hr;
  *enumerator = made.Detach();
  return S_OK;
}

HRESULT CKSPropertySet::EnumPropertyDefs(IEnumVARIANT** enumerator) {
  if (!enumerator) return Error().Raise(E_INVALIDARG);
  return EnumDefinitions(enumerator);
}

HRESULT CKSPropertySet::get_Export(VARIANT_BOOL* exported) {
  if (!exported) return Error().Raise(E_POINTER);
  *exported = VARIANT_FALSE;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = PersistentObject()->GetAttribute(BStr(kExportAttribute), &value);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_OK;
  if (value.Type() != VT_BOOL) return Error().Raise(E_UNEXPECTED);
  *exported = value.Get().boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSPropertySet::put_Export(VARIANT_BOOL exported) {
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VARIANT value;
  value.vt = VT_BOOL;
  value.boolVal = exported ? VARIANT_TRUE : VARIANT_FALSE;
  hr = PersistentObject()->SetAttribute(1, 2, BStr(kExportAttribute), value);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSPropertySet::GetDefinitionLinkClass(GUID* linkClass) {
  if (!linkClass) return Error().Raise(E_INVALIDARG);
  *linkClass = kKsPropertySetDefinitionLink;
  return S_OK;
}

HRESULT CKSPropertySet::GetDefinitionOrderKey(GUID* linkClass) {
  if (!linkClass) return Error().Raise(E_INVALIDARG);
  *linkClass = kKsDefinitionOrderLink;
  return S_OK;
}

HRESULT CKSPropertySet::GetDefinitionsView(IUnknown** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IDispatch> definitions;
  HRESULT hr = get_PropertyDefs(&definitions);
  if (FAILED(hr)) return hr;
  return Error().Ask(definitions.Get(), IID_IKSTableViewROCollection, view);
}

HRESULT CKSPropertySet::DetachSink(LONG) { return S_OK; }

HRESULT CKSPropertySet::OwningSetId(IUnknown* definition, GUID* setId, bool* owned) {
  *owned = false;
  ComPtr<IInternalKSObject2> object;
  HRESULT hr = Error().Ask(definition, IID_IInternalKSObject2, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parent;
  hr = object->GetUniqueParent(kKsPropertySetDefinitionLink, &parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  hr = parent->GetID(setId);
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  *owned = true;
  return S_OK;
}

HRESULT CKSPropertySet::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  if (tag != 0) {
    if (*allowed) *allowed = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> definition;
  hr = GetPersistentObjectOfVariant(item, &definition);
  if (FAILED(hr)) return hr;
  GUID owner{};
  bool owned = false;
  hr = OwningSetId(definition.Get(), &owner, &owned);
  if (FAILED(hr)) return hr;
  if (owned && owner != ObjectId()) {
    *allowed = VARIANT_FALSE;
    return S_OK;
  }
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSPropertySet::CheckNotInUse(IInternalKSObject2* definition) {
  for (const UseCheck& check : kUseChecks) {
    LONG count = 0;
    HRESULT hr = definition->GetParentCount(check.linkClass, &count);
    if (FAILED(hr)) return Error().TakeOver(hr, definition);
    if (count != 0) return Error().Raise(check.refusal);
  }
  return S_OK;
}

HRESULT CKSPropertySet::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  *allowed = VARIANT_TRUE;
  if (tag != 0) return S_OK;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> definition;
  hr = GetInternalObjectOfVariant(item, &definition);
  if (FAILED(hr)) return hr;
  hr = CheckNotInUse(definition.Get());
  if (SUCCEEDED(hr)) hr = UnlinkPropertyDef(definition.Get());
  if (FAILED(hr)) *allowed = VARIANT_FALSE;
  return hr;
}

HRESULT CKSPropertySet::ChainRoles(IInternalKSObject2* definition, std::vector<GUID>* roles) {
  ComPtr<IEnumKSLINK> records;
  HRESULT hr = definition->EnumParents(kKsChainRecordLink, &records);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  KSLINK record{};
  ULONG fetched = 0;
  while ((hr = records->Next(1, &record, &fetched)) == S_OK && fetched == 1) roles->push_back(record.parentId);
  return FAILED(hr) ? Error().TakeOver(hr, records.Get()) : S_OK;
}

HRESULT CKSPropertySet::CutOutOfChain(IInternalKSObject2* definition, REFGUID role) {
  ComPtr<IKSObject> parent;
  HRESULT hr = definition->GetUniqueParent(role, &parent);
  if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  ComPtr<IKSObject> child;
  hr = definition->GetUniqueChild(role, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, definition);
  }
  ComPtr<IInternalKSObject2> joined;
  hr = Error().Ask(parent.Get(), IID_IInternalKSObject2, &joined);
  if (FAILED(hr)) return hr;
  KsUnlockedForChange unlockedParent(joined.Get());
  if (FAILED(unlockedParent.Result())) return Error().TakeOver(unlockedParent.Result(), joined.Get());
  if (child) {
    hr = joined->AddRelation(nullptr, child.Get(), role, 0);
    if (FAILED(hr)) return Error().TakeOver(hr, joined.Get());
    hr = definition->RemoveChild(child.Get(), role);
    if (FAILED(hr)) return Error().TakeOver(hr, definition);
  }
  hr = joined->RemoveChild(static_cast<IKSObject*>(definition), role);
  if (FAILED(hr)) return Error().TakeOver(hr, joined.Get());
  ComPtr<IKSObject> record;
  hr = GetSection()->OpenObject(role, &record);
  if (SUCCEEDED(hr) && !record) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  hr = record->RemoveChild(static_cast<IKSObject*>(definition), kKsChainRecordLink);
  return Error().TakeOverFailure(hr, record.Get());
}

HRESULT CKSPropertySet::UnlinkPropertyDef(IInternalKSObject2* definition) {
  // Objects unlocked for the walk are locked again whatever happens, so a failed removal leaves no schema
  // object open to changes.
  KsUnlockedForChange unlocked(definition);
  HRESULT hr = unlocked.Result();
  if (FAILED(hr)) return AbortAfter(Error().TakeOver(hr, definition));
  std::vector<GUID> roles;
  hr = ChainRoles(definition, &roles);
  for (size_t i = 0; SUCCEEDED(hr) && i < roles.size(); ++i) hr = CutOutOfChain(definition, roles[i]);
  return FAILED(hr) ? AbortAfter(hr) : S_OK;
}

HRESULT CKSPropertySet::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSPropertySet::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSPropertySet::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSPropertySet::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSPropertySet::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
