#include "CKSMetaStore.h"

#include "CKSClass.h"
#include "CKSComRef.h"
#include "CKSComplexLookupList.h"
#include "CKSLookupList.h"
#include "KsPropertyNameIds.h"
#include "CKSPropertyDef.h"
#include "CKSPropertySet.h"
#include "KsBehaviorRegistration.h"
#include "KsBootstrapSchema.h"
#include "KsFieldPathTree.h"
#include "KsHostClass.h"
#include "KsModelIds.h"
#include "KsSchemaName.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <new>

const GUID kKsMetaStoreMetaClassId = {0x67CB6C95, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

constexpr GUID LinkClass(DWORD first) { return {first, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}; }

// The link classes of the meta store's child views, and of the class links that keep schema objects in use.
constexpr GUID kPropertySetsLink = LinkClass(0x04750717);
constexpr GUID kUIExtensionsLink = LinkClass(0x04750718);
constexpr GUID kLogicExtensionsLink = LinkClass(0x04750716);
constexpr GUID kLookupListsLink = LinkClass(0x04750737);
constexpr GUID kFieldPathsLink = LinkClass(0x0475073A);

constexpr IID kComRefIid = {0x68CB6CCE, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kLookupListIid = {0x77CB6D0B, 0xB4AD, 0x11D2, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr IID kComplexLookupListIid = {0x77CB6D0C, 0xB4AD, 0x11D2, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// Property-set string ids of the views' items.
constexpr UINT kClassPropertySetId = 3100;      // "ClassPropertySet"
constexpr UINT kPropertyDefPropertySetId = 3104;  // "PropertyDefPropertySet"

constexpr LONG kOwnViewCount = 6;
// The base of a new lookup list's made-up name and the category of its privileges.
constexpr UINT kLookupListBaseNameId = 3518;  // "KSLookupList"
constexpr UINT kLookupListCategoryId = 3519;  // "Lookup List"

std::u16string KsNumberText(int number) {
  std::string digits = std::to_string(number);
  return std::u16string(digits.begin(), digits.end());
}
enum View : LONG { kPropertySets, kUIExtensions, kLogicExtensions, kClasses, kLookupLists, kFieldPaths };

// The meta store's own views; the security definition's two (user roles, privileges) follow them.
const KsChildViewEntry kOwnViews[kOwnViewCount] = {
    {1, &kPropertySetsLink, nullptr, &IID_IKSPropertySet, 0},
    {1, &kUIExtensionsLink, nullptr, &kComRefIid, CKSMetaObject::kComRefPropertySetId},
    {1, &kLogicExtensionsLink, nullptr, &kComRefIid, CKSMetaObject::kComRefPropertySetId},
    {0, &kKsClassesLink, nullptr, &IID_IKSClass, kClassPropertySetId},
    {1, &kLookupListsLink, nullptr, &kLookupListIid, 0},
    {1, &kFieldPathsLink, nullptr, &kComplexLookupListIid, 0},
};

constexpr OLECHAR kHostProgIdName[] = u"_HOSTPROGID";
constexpr OLECHAR kUseRoleBasedSecurityName[] = u"_USEROLEBASEDSECURITY";
constexpr OLECHAR kUseVisibilityFilterName[] = u"_USEVISIBILITYFILTER";

// The own and effectivity words of the vault-wide settings (and of the bootstrap class IDs).
constexpr LONG kSettingOwn = 1;
constexpr LONG kSettingEffectivity = 2;

// The meta store is opened or created by one section of a process at a time, so that two sections of a vault
// without one cannot each create one. Recursive: the registration of behaviours that ends a creation may open
// further sections on this thread.
std::recursive_mutex& CreationBracket() {
  static std::recursive_mutex bracket;
  return bracket;
}

}  // namespace

CKSMetaStore::CKSMetaStore(CLibrary* library)
    : CKSRBSDefinition(0, library, kKsMetaStoreMetaClassId, kOwnViewCount), library_(library) {
  Error().SetInterfaceId(IID_IKSMetaStore5);
  InitTypeInfo(IID_IKSMetaStore5, static_cast<IKSMetaStore5*>(this));
}

CKSMetaStore::~CKSMetaStore() = default;

void* CKSMetaStore::GetInterface(REFIID iid) {
  // The meta store's own interface is its dispatch part, not the security definition's.
  if (iid == IID_IDispatch || iid == IID_IKSMetaStore || iid == IID_IKSMetaStore2 || iid == IID_IKSMetaStore3 ||
      iid == IID_IKSMetaStore4 || iid == IID_IKSMetaStore5) {
    return static_cast<IKSMetaStore5*>(this);
  }
  if (iid == IID_IKSExtendedMetaStore) return static_cast<IKSExtendedMetaStore*>(this);
  return CKSRBSDefinition::GetInterface(iid);
}

// ---- Creation and binding

HRESULT CKSMetaStore::CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                     IKSMetaStore** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  auto* store = new (std::nothrow) CKSMetaStore(library);
  if (!store) return errorOwner.Raise(E_OUTOFMEMORY);
  ComPtr<CKSMetaStore> held;
  held.Attach(store);
  HRESULT hr = store->InitializeObject(section, object);
  if (SUCCEEDED(hr)) hr = store->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(out));
  if (FAILED(hr)) errorOwner.AssignFrom(store->Error());
  return hr;
}

HRESULT CKSMetaStore::CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                     IDispatch** out) {
  if (!out) return errorOwner.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSMetaStore> store;
  HRESULT hr = CreateInstance(errorOwner, library, section, object, &store);
  if (FAILED(hr)) return hr;
  *out = static_cast<IDispatch*>(store.Detach());
  return S_OK;
}

HRESULT CKSMetaStore::InitializeObject(IUnknown* section, IUnknown* object) {
  KsChildViewEntry views[kOwnViewCount + std::size(CKSRBSDefinition::kViews)];
  std::copy(std::begin(kOwnViews), std::end(kOwnViews), views);
  std::copy(std::begin(CKSRBSDefinition::kViews), std::end(CKSRBSDefinition::kViews), views + kOwnViewCount);
  HRESULT hr = SetExtensionTable(static_cast<LONG>(std::size(views)), views);
  if (FAILED(hr)) return hr;
  return InitPersist(section, object);
}

HRESULT CKSMetaStore::OpenOrCreate(IUnknown* rootObject, IUnknown* section) {
  if (!rootObject || !section) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&] {
    ComPtr<IKSObject> root;
    HRESULT hr = Error().Ask(rootObject, IID_IKSObject, &root);
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> object;
    hr = FindMetaStoreObject(root.Get(), &object);
    if (hr == S_OK) return InitializeObject(section, object.Get());
    if (FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> bracket(CreationBracket());
    hr = FindMetaStoreObject(root.Get(), &object);  // another section may have made it meanwhile
    if (hr == S_OK) return InitializeObject(section, object.Get());
    if (FAILED(hr)) return hr;
    hr = CreateMetaStoreObject(root.Get(), section, &object);
    if (SUCCEEDED(hr)) hr = CompleteNewMetaStore(root.Get());
    return FAILED(hr) ? FailCreation(hr) : S_OK;
  });
}

// S_OK with the meta store object below root, S_FALSE when root has none (its error cleared).
HRESULT CKSMetaStore::FindMetaStoreObject(IKSObject* root, IKSObject** object) {
  *object = nullptr;
  HRESULT hr = root->GetUniqueChild(kKsMetaStoreLink, object);
  if (SUCCEEDED(hr) && *object) return S_OK;
  if (SUCCEEDED(hr) || hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  return Error().TakeOver(hr, root);
}

// A new object of a new class C, named as the root and linked below it, with this wrapper bound to it.
HRESULT CKSMetaStore::CreateMetaStoreObject(IKSObject* root, IUnknown* section, IKSObject** object) {
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = Error().Ask(section, IID_IKSExtendedSection, &extended);
  if (FAILED(hr)) return hr;
  GUID classId{};
  hr = extended->NewObjectId(&classId);
  if (SUCCEEDED(hr)) hr = extended->CreateObjectEx(classId, 0, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  BStr name, displayName;
  hr = root->GetInternalName(&name);
  if (SUCCEEDED(hr)) hr = root->GetDisplayName(&displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  hr = (*object)->PutInternalName(name);
  if (SUCCEEDED(hr)) hr = (*object)->PutDisplayName(displayName);
  if (FAILED(hr)) return Error().TakeOver(hr, *object);
  hr = root->AddRelation(nullptr, *object, kKsMetaStoreLink, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  return InitializeObject(section, *object);
}

// The rest of a new meta store: settings, bootstrap class IDs and schema, then every behaviour, reset first.
HRESULT CKSMetaStore::CompleteNewMetaStore(IKSObject* root) {
  HRESULT hr = WriteSwitch(kUseRoleBasedSecurityName, kSettingEffectivity, VARIANT_TRUE);
  if (FAILED(hr)) return hr;
  // Clients keep the section alive through strong connections of its wrappers: hold one for the whole build.
  AddConnection(EXTCONN_STRONG, 0);
  struct Release {
    CKSMetaStore* store;
    ~Release() { store->ReleaseConnection(EXTCONN_STRONG, 0, TRUE); }
  } release{this};
  ComPtr<IKSExtendedObject> extendedRoot;
  hr = Error().Ask(root, IID_IKSExtendedObject, &extendedRoot);
  if (FAILED(hr)) return hr;
  GUID rootClass{};
  hr = extendedRoot->GetClassID(&rootClass, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, extendedRoot.Get());
  hr = StoreBootstrapClassID(kKsKindRoot, rootClass);
  GUID metaStoreClass{};
  if (SUCCEEDED(hr)) hr = PersistentObject()->GetClassID(&metaStoreClass, 0, 0);
  if (FAILED(hr)) return Error().TakeOverFailure(hr, PersistentObject());
  hr = StoreBootstrapClassID(kKsKindMetaStore, metaStoreClass);
  if (SUCCEEDED(hr)) hr = EnsureBootstrap();
  if (FAILED(hr)) return hr;
  hr = GetSection()->FlushObjectCache();
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return RegisterBehaviors(TRUE);
}

// A creation failed after it changed the store: the section's transaction is marked to roll back, so that a
// later commit cannot keep what was half made.
HRESULT CKSMetaStore::FailCreation(HRESULT hr) {
  if (GetSection()) GetSection()->Abort();
  return hr;
}

HRESULT CKSMetaStore::RegisterBehaviors(BOOL reset) {
  return Error().Guard([&] {
    KsBehaviorRegistration run(Error(), GetSection(), [this] { return bootstrapDone_ ? S_OK : EnsureBootstrap(); });
    return run.Run(reset);
  });
}

// ---- Schema objects by kind

HRESULT CKSMetaStore::CheckBoundWithSection() {
  return PersistentObject() && ExtendedSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSMetaStore::CheckCreationArguments(const void* name, const void* out) {
  if (!name || !out) return Error().Raise(E_INVALIDARG);
  return CheckBoundWithSection();
}

// A new object whose class is the bootstrap class of kind (with the given ID, or a new one).
HRESULT CKSMetaStore::CreateObjectOfKind(LONG kind, const GUID* objectId, IKSObject** object) {
  GUID classId{};
  HRESULT hr = GetBootstrapClassID(kind, &classId);
  if (FAILED(hr)) return hr;
  hr = objectId ? ExtendedSection()->CreateObjectWithId(*objectId, classId, 0, object)
                : ExtendedSection()->CreateObjectEx(classId, 0, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return FAILED(hr) ? Error().TakeOver(hr, ExtendedSection()) : S_OK;
}

HRESULT CKSMetaStore::LinkBelow(IKSObject* object, REFGUID linkClass) {
  HRESULT hr = PersistentObject()->AddRelation(nullptr, object, linkClass, 0);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSMetaStore::ClearExpected(HRESULT hr, HRESULT expected) {
  if (hr != expected) return hr;
  Error().ClearErrorInfo();
  return S_OK;
}

HRESULT CKSMetaStore::CreateClass(BOOL bootstrap, const OLECHAR* name, REFGUID objectId, IKSClass** out) {
  if (out) *out = nullptr;
  HRESULT hr = CheckCreationArguments(name, out);
  if (FAILED(hr)) return hr;
  BStr nameText(name);
  ComPtr<IKSClass> existing;
  hr = GetClass(nameText, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_KSCLASSEXISTS, 0, name);
  if (FAILED(ClearExpected(hr, KSOM_E_KSCLASSNOTFOUND))) return hr;
  ComPtr<IKSObject> object;
  hr = CreateObjectOfKind(kKsKindClass, &objectId, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  hr = CKSClass::CreateInstance(Error(), library_, GetSection(), object.Get(), &cls);
  if (SUCCEEDED(hr)) {
    if (bootstrap) {
      hr = SetBootstrapNames(object.Get(), name, name);
    } else {
      hr = object->PutInternalName(nameText);
      if (FAILED(hr)) Error().TakeOver(hr, object.Get());
      if (SUCCEEDED(hr) && FAILED(hr = cls->put_DisplayName(nameText))) Error().TakeOver(hr, cls.Get());
    }
  }
  if (SUCCEEDED(hr)) hr = LinkBelow(object.Get(), kKsClassesLink);
  if (FAILED(hr)) return FailCreation(hr);
  *out = cls.Detach();
  return S_OK;
}

HRESULT CKSMetaStore::CreatePropertySet(BOOL bootstrap, const OLECHAR* name, const OLECHAR* displayName,
                                        IKSPropertySet** out) {
  if (out) *out = nullptr;
  HRESULT hr = CheckCreationArguments(name, out);
  if (FAILED(hr)) return hr;
  if (KsCheckSchemaName(name) != S_OK) return Error().Raise(KSOM_E_INVALIDNAME, 0, name);
  BStr nameText(name);
  ComPtr<IKSPropertySet> existing;
  hr = GetPropertySet(nameText, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_KSPROPERTYSETEXISTS, 0, name);
  if (FAILED(ClearExpected(hr, KSOM_E_KSPROPERTYSETNOTFOUND))) return hr;
  ComPtr<IKSObject> object;
  hr = CreateObjectOfKind(kKsKindPropertySet, nullptr, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> set;
  hr = CKSPropertySet::CreateInstance(Error(), library_, GetSection(), object.Get(), &set);
  if (SUCCEEDED(hr)) {
    if (bootstrap) {
      hr = SetBootstrapNames(object.Get(), name, displayName ? displayName : name);
    } else {
      hr = object->PutInternalName(nameText);
      if (FAILED(hr)) Error().TakeOver(hr, object.Get());
      BStr display(displayName ? displayName : name);
      if (SUCCEEDED(hr) && FAILED(hr = set->put_DisplayName(display))) Error().TakeOver(hr, set.Get());
    }
  }
  if (SUCCEEDED(hr)) hr = LinkBelow(object.Get(), kPropertySetsLink);
  if (FAILED(hr)) return FailCreation(hr);
  *out = set.Detach();
  return S_OK;
}

// What a client adds to the schema is a change of the vault's configuration: each public creation needs its right.
HRESULT CKSMetaStore::AddClass(BSTR name, IKSClass** cls) {
  if (cls) *cls = nullptr;
  HRESULT hr = CheckCreationArguments(name, cls);
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = ExtendedSection()->NewObjectId(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  return CreateClass(FALSE, name, id, cls);
}

HRESULT CKSMetaStore::Reserved8() { return E_NOTIMPL; }

HRESULT CKSMetaStore::AddPropertySet(BSTR name, IKSPropertySet** set) {
  if (set) *set = nullptr;
  HRESULT hr = CheckCreationArguments(name, set);
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  return FAILED(hr) ? hr : CreatePropertySet(FALSE, name, name, set);
}

HRESULT CKSMetaStore::AddLogicExtension(BSTR progId, IDispatch** comRef) {
  return AddComRef(KSOM_E_KSLOGICEXTENSIONEXISTS, KSOM_E_KSLOGICEXTENSIONNOTFOUND, kLogicExtensionsLink, progId,
                   comRef);
}

HRESULT CKSMetaStore::AddUIExtension(BSTR progId, IDispatch** comRef) {
  return AddComRef(KSOM_E_KSUIEXTENSIONEXISTS, KSOM_E_KSUIEXTENSIONNOTFOUND, kUIExtensionsLink, progId, comRef);
}

// A COM reference named after the ProgID, linked below the meta store over linkClass.
HRESULT CKSMetaStore::AddComRef(HRESULT exists, HRESULT notFound, REFGUID linkClass, BSTR progId,
                                IDispatch** comRef) {
  if (comRef) *comRef = nullptr;
  HRESULT hr = CheckCreationArguments(progId, comRef);
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> existing;
  hr = FindComRef(notFound, linkClass, progId, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(exists, 0, progId);
  if (FAILED(ClearExpected(hr, notFound))) return hr;
  BStr internalName;
  hr = KsMakeInternalName(progId, &internalName);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IKSObject> object;
  hr = CreateObjectOfKind(kKsKindComRef, nullptr, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComRef> made;
  hr = CKSComRef::CreateInstance(Error(), library_, GetSection(), object.Get(), &made);
  if (SUCCEEDED(hr) && FAILED(hr = object->PutInternalName(internalName))) Error().TakeOver(hr, object.Get());
  if (SUCCEEDED(hr) && FAILED(hr = made->put_DisplayName(internalName))) Error().TakeOver(hr, made.Get());
  if (SUCCEEDED(hr)) hr = LinkBelow(object.Get(), linkClass);
  if (FAILED(hr)) return FailCreation(hr);
  *comRef = made.Detach();  // IKSComRef is the dispatch part
  return S_OK;
}

HRESULT CKSMetaStore::UniqueLookupListName(BSTR name, BSTR* unique) {
  *unique = nullptr;
  if (name && name[0]) {
    ComPtr<IDispatch> existing;
    HRESULT hr = GetLookupList(name, &existing);
    if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_LOOKUPLISTALREADYEXISTS, 0, name);
    if (FAILED(ClearExpected(hr, KSOM_E_KSLOOKUPLISTNOTFOUND))) return hr;
    *unique = SysAllocString(name);
    return *unique ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  // No name: the base text, numbered from 1 until no list has it.
  BStr base;
  HRESULT hr = LoadText(kLookupListBaseNameId, &base);
  if (FAILED(hr)) return hr;
  for (int number = 1;; ++number) {
    BStr candidate((std::u16string(base.Get()) + KsNumberText(number)).c_str());
    ComPtr<IDispatch> existing;
    hr = GetLookupList(candidate, &existing);
    if (SUCCEEDED(hr)) continue;
    if (FAILED(ClearExpected(hr, KSOM_E_KSLOOKUPLISTNOTFOUND))) return hr;
    *unique = candidate.Detach();
    return S_OK;
  }
}

HRESULT CKSMetaStore::AddLookupList(BSTR name, IDispatch** list) {
  if (list) *list = nullptr;
  if (!list) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundWithSection();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  BStr listName;
  if (SUCCEEDED(hr)) hr = UniqueLookupListName(name, &listName);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = CreateObjectOfKind(kKsKindLookupList, nullptr, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSLookupList> made;
  hr = CKSLookupList::CreateInstance(Error(), library_, GetSection(), object.Get(), &made);
  if (SUCCEEDED(hr) && (FAILED(hr = object->PutInternalName(listName)) ||
                        FAILED(hr = object->PutDisplayName(listName)))) {
    Error().TakeOver(hr, object.Get());
  }
  if (SUCCEEDED(hr)) hr = CreateLookupListPrivileges(object.Get(), listName);
  if (SUCCEEDED(hr)) hr = LinkBelow(object.Get(), kLookupListsLink);
  // Nothing of a list made in part may be committed.
  if (FAILED(hr)) return FailCreation(hr);
  *list = made.Detach();  // IKSLookupList is the dispatch part
  return S_OK;
}

// The edit and enter-unlisted privileges of a new list, made by the meta store as the vault's security
// definition.
HRESULT CKSMetaStore::CreateLookupListPrivileges(IKSObject* list, const OLECHAR* listName) {
  BStr category;
  HRESULT hr = S_OK;
  if (FAILED(hr = LoadText(kLookupListCategoryId, &category))) return hr;
  const UINT names[2][2] = {{IDS_PN_PRIVILEGE_LOOKUPEDIT, IDS_PN_PRIVILEGE_LOOKUPEDIT_TEXT},
                            {IDS_PN_PRIVILEGE_LOOKUPUNLISTED, IDS_PN_PRIVILEGE_LOOKUPUNLISTED_TEXT}};
  for (const auto& ids : names) {
    BStr privilegeName, displayName;
    if (FAILED(hr = CKSLookupList::BuildPrivilegeName(Error(), ids[0], listName, &privilegeName)) ||
        FAILED(hr = LoadText(ids[1], &displayName))) {
      return hr;
    }
    ComPtr<IKSPrivilege> privilege;
    hr = CreatePrivilegeObject(privilegeName, displayName, &privilege);
    if (SUCCEEDED(hr) && !privilege) hr = Error().Raise(E_UNEXPECTED);
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> associated;
    if (FAILED(hr = Error().Ask(list, IID_IDispatch, &associated))) return hr;
    if (FAILED(hr = privilege->putref_AssociatedObject(associated.Get())) ||
        FAILED(hr = privilege->put_Category(category))) {
      return Error().TakeOver(hr, privilege.Get());
    }
  }
  return S_OK;
}

HRESULT CKSMetaStore::AddComplexLookupList(BSTR name, IDispatch** list) {
  if (list) *list = nullptr;
  HRESULT hr = CheckCreationArguments(name, list);
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> existing;
  hr = GetComplexLookupList(name, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_LOOKUPLISTALREADYEXISTS, 0, name);
  if (FAILED(ClearExpected(hr, KSOM_E_KSLOOKUPLISTNOTFOUND))) return hr;
  ComPtr<IKSObject> object;
  hr = CreateObjectOfKind(kKsKindFieldPathDefinition, nullptr, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSComplexLookupList> made;
  hr = CKSComplexLookupList::CreateInstance(Error(), library_, GetSection(), object.Get(), &made);
  if (SUCCEEDED(hr) && (FAILED(hr = object->PutInternalName(name)) || FAILED(hr = object->PutDisplayName(name)))) {
    Error().TakeOver(hr, object.Get());
  }
  if (SUCCEEDED(hr)) hr = LinkBelow(object.Get(), kFieldPathsLink);
  if (FAILED(hr)) return FailCreation(hr);
  *list = made.Detach();  // IKSComplexLookupList is the dispatch part
  return S_OK;
}

HRESULT CKSMetaStore::OpenView(HRESULT errorCode, LONG index, IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IUnknown> opened;
  HRESULT hr = GetChildView(errorCode, index, &opened);
  if (FAILED(hr)) return hr;
  hr = opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view));
  return FAILED(hr) ? Error().TakeOver(hr, opened.Get()) : S_OK;
}

HRESULT CKSMetaStore::get_PropertySets(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSPROPERTYSETCOLLECTION, kPropertySets, view);
}
HRESULT CKSMetaStore::get_UIExtensions(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSUIEXTENSIONCOLLECTION, kUIExtensions, view);
}
HRESULT CKSMetaStore::get_LogicExtensions(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSLOGICEXTENSIONCOLLECTION, kLogicExtensions, view);
}
HRESULT CKSMetaStore::get_Classes(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSCLASSCOLLECTION, kClasses, view);
}
HRESULT CKSMetaStore::get_LookupLists(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADLOOKUPLISTCOLLECTION, kLookupLists, view);
}
HRESULT CKSMetaStore::get_ComplexLookupLists(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADLOOKUPLISTCOLLECTION, kFieldPaths, view);
}

HRESULT CKSMetaStore::GetClass(BSTR name, IKSClass** cls) {
  return GetChildByName(KSOM_E_KSCLASSNOTFOUND, kKsClassesLink, name, IID_IKSClass, reinterpret_cast<void**>(cls));
}

HRESULT CKSMetaStore::GetPropertySet(BSTR name, IKSPropertySet** set) {
  return GetChildByName(KSOM_E_KSPROPERTYSETNOTFOUND, kPropertySetsLink, name, IID_IKSPropertySet,
                        reinterpret_cast<void**>(set));
}

HRESULT CKSMetaStore::FindComRef(HRESULT notFound, REFGUID linkClass, BSTR progId, IDispatch** comRef) {
  if (comRef) *comRef = nullptr;
  if (!progId || !comRef) return Error().Raise(E_INVALIDARG);
  BStr internalName;
  HRESULT hr = KsMakeInternalName(progId, &internalName);
  if (FAILED(hr)) return Error().Raise(hr);
  return GetChildByName(notFound, linkClass, internalName, kComRefIid, reinterpret_cast<void**>(comRef));
}

HRESULT CKSMetaStore::GetUIExtension(BSTR progId, IDispatch** comRef) {
  return FindComRef(KSOM_E_KSUIEXTENSIONNOTFOUND, kUIExtensionsLink, progId, comRef);
}

HRESULT CKSMetaStore::GetLogicExtension(BSTR progId, IDispatch** comRef) {
  return FindComRef(KSOM_E_KSLOGICEXTENSIONNOTFOUND, kLogicExtensionsLink, progId, comRef);
}

HRESULT CKSMetaStore::GetLookupList(BSTR name, IDispatch** list) {
  return GetChildByName(KSOM_E_KSLOOKUPLISTNOTFOUND, kLookupListsLink, name, kLookupListIid,
                        reinterpret_cast<void**>(list));
}

HRESULT CKSMetaStore::GetComplexLookupList(BSTR name, IDispatch** list) {
  return GetChildByName(KSOM_E_KSLOOKUPLISTNOTFOUND, kFieldPathsLink, name, kComplexLookupListIid,
                        reinterpret_cast<void**>(list));
}

HRESULT CKSMetaStore::GetUIExtensionsOfType(BSTR typeId, IDispatch** view) {
  if (view) *view = nullptr;
  if (!typeId || !view) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckBoundWithSection();
  return FAILED(hr) ? hr : OpenComRefsOfType(kUIExtensionsLink, typeId, view);
}

// Every definition hangs below its property set, so the definitions are the targets of that link from anywhere
// in the vault.
HRESULT CKSMetaStore::get_PropertyDefs(IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObjectQuery> everything;
  HRESULT hr = GetSection()->CreateQuery(0, 1, &everything);
  if (SUCCEEDED(hr) && !everything) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObjectQuery> definitions;
  hr = everything->Navigate1(kKsPropertySetDefinitionLink, 0, &definitions);
  if (SUCCEEDED(hr) && !definitions) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, everything.Get());
  return OpenQueryView(definitions.Get(), kPropertyDefPropertySetId, view);
}

// ---- Vault-wide settings

HRESULT CKSMetaStore::ReadSetting(const OLECHAR* name, VARIANT* value) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  BStr nameText(name);
  HRESULT hr = PersistentObject()->GetAttribute(nameText, value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSMetaStore::WriteSetting(const OLECHAR* name, LONG effectivity, const VARIANT& value) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  BStr nameText(name);
  HRESULT hr = PersistentObject()->SetAttribute(kSettingOwn, effectivity, nameText, value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSMetaStore::ReadFlag(const OLECHAR* name, VARIANT_BOOL* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = VARIANT_FALSE;
  VariantValue stored;
  HRESULT hr = ReadSetting(name, stored.Ptr());
  if (FAILED(hr)) return hr;
  if (stored.Type() == VT_BOOL) *value = stored.Get().boolVal;
  return S_OK;
}

// The host ProgID names code the server will run with its own identity: only the vault's administrators set it.
HRESULT CKSMetaStore::put_HostProgID(BSTR progId) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckVaultAdministrator();
  if (FAILED(hr)) return hr;
  VariantValue value(progId ? progId : u"");
  return WriteSetting(kHostProgIdName, kSettingEffectivity, value.Get());
}

HRESULT CKSMetaStore::get_HostProgID(BSTR* progId) {
  if (!progId) return Error().Raise(E_INVALIDARG);
  *progId = nullptr;
  VariantValue stored;
  HRESULT hr = ReadSetting(kHostProgIdName, stored.Ptr());
  if (FAILED(hr)) return hr;
  *progId = SysAllocString(stored.Type() == VT_BSTR && stored.Get().bstrVal ? stored.Get().bstrVal : u"");
  return *progId ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSMetaStore::get_Host(IDispatch** host) {
  if (!host) return Error().Raise(E_INVALIDARG);
  *host = nullptr;
  BStr progId;
  HRESULT hr = get_HostProgID(&progId);
  if (FAILED(hr)) return hr;
  ComPtr<IPersistKSMetaStore> made;
  hr = KsCreateHostInstance(Error(), progId.Get(), IID_IPersistKSMetaStore, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  hr = made->InitializeMetaStore(static_cast<IKSMetaStore5*>(this));
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  return Error().Ask(made.Get(), IID_IDispatch, host);
}

// The switches decide how the whole vault is secured (whose rights count, what a caller sees): only the vault's
// administrators turn them.
HRESULT CKSMetaStore::put_UseRoleBasedSecurity(VARIANT_BOOL use) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckVaultAdministrator();
  return FAILED(hr) ? hr : WriteSwitch(kUseRoleBasedSecurityName, kSettingEffectivity, use);
}

HRESULT CKSMetaStore::WriteSwitch(const OLECHAR* name, LONG effectivity, VARIANT_BOOL use) {
  VariantValue value;
  value.Ptr()->vt = VT_BOOL;
  value.Ptr()->boolVal = use;
  return WriteSetting(name, effectivity, value.Get());
}

HRESULT CKSMetaStore::get_UseRoleBasedSecurity(VARIANT_BOOL* use) { return ReadFlag(kUseRoleBasedSecurityName, use); }

HRESULT CKSMetaStore::put_UseVisibilityFilter(VARIANT_BOOL use) {
  if (!PersistentObject()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckVaultAdministrator();
  return FAILED(hr) ? hr : WriteSwitch(kUseVisibilityFilterName, 0, use);
}

HRESULT CKSMetaStore::get_UseVisibilityFilter(VARIANT_BOOL* use) { return ReadFlag(kUseVisibilityFilterName, use); }

// ---- Collection events

HRESULT CKSMetaStore::DetachSink(LONG) { return S_OK; }

HRESULT CKSMetaStore::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSMetaStore::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  const LONG view = tag < 0 ? ~tag : tag;
  HRESULT hr = S_OK;
  switch (view) {
    case kPropertySets: hr = CheckUnreferenced(kKsClassPropertySetLink, item); break;
    case kUIExtensions: hr = CheckUnreferenced(kKsClassUIExtensionLink, item); break;
    case kLogicExtensions: hr = CheckUnreferenced(kKsClassLogicExtensionLink, item); break;
    case kFieldPaths: break;
    case kLookupLists: hr = RemoveLookupListPrivileges(item); break;
    // The user roles and privileges that follow the own views: the security definition guards them.
    case kOwnViewCount:
    case kOwnViewCount + 1: return CKSRBSDefinition::BeforeRemove(view, item, allowed);
    default: hr = Error().Raise(E_NOTIMPL); break;
  }
  *allowed = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

// Refuses the removal of an item that a class still links over linkClass.
HRESULT CKSMetaStore::CheckUnreferenced(REFGUID linkClass, VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  HRESULT hr = GetPersistentObjectOfVariant(item, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> persistent;
  hr = Error().Ask(object.Get(), IID_IKSObject, &persistent);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = persistent->GetParentCount(linkClass, &count);
  if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
  return count == 0 ? S_OK : Error().Raise(KSOM_E_REFERENCEDOBJECT);
}

// A lookup list goes with its two privileges. Each is guarded as a removal from the privileges view would be
// (protection, its role assignments revoked) and then unlinked from the definition. Both are found before either
// goes; a refusal after the first went revokes the transaction, so that the list never stays without one of
// its privileges.
HRESULT CKSMetaStore::RemoveLookupListPrivileges(VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> object;
  HRESULT hr = GetPersistentObjectOfVariant(item, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> list;
  if (FAILED(hr = Error().Ask(object.Get(), IID_IKSObject, &list))) return hr;
  BStr listName;
  if (FAILED(hr = list->GetInternalName(&listName))) return Error().TakeOver(hr, list.Get());
  ComPtr<IKSPrivilege> privileges[2];
  const UINT textIds[2] = {IDS_PN_PRIVILEGE_LOOKUPEDIT, IDS_PN_PRIVILEGE_LOOKUPUNLISTED};
  for (int i = 0; i < 2; ++i) {
    BStr name;
    if (FAILED(hr = CKSLookupList::BuildPrivilegeName(Error(), textIds[i], listName.Get(), &name))) return hr;
    if (FAILED(hr = GetPrivilege(name.Get(), &privileges[i]))) return hr;
  }
  for (int i = 0; i < 2; ++i) {
    hr = RemovePrivilegeOfList(privileges[i].Get());
    if (FAILED(hr)) {
      if (i > 0) GetSection()->Abort();
      return hr;
    }
  }
  return S_OK;
}

HRESULT CKSMetaStore::RemovePrivilegeOfList(IKSPrivilege* privilege) {
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_UNKNOWN;
  item.punkVal = privilege;
  VARIANT_BOOL allowed = VARIANT_FALSE;
  HRESULT hr = CKSRBSDefinition::BeforeRemove(kOwnViewCount + 1, &item, &allowed);
  if (FAILED(hr)) return hr;
  if (!allowed) return Error().Raise(KSOM_E_REMOVINGNOTALLOWED);
  ComPtr<IUnknown> object;
  if (FAILED(hr = KsGetPersistentObjectOf(Error(), privilege, &object))) return hr;
  ComPtr<IKSObject> persistent;
  if (FAILED(hr = Error().Ask(object.Get(), IID_IKSObject, &persistent))) return hr;
  return KsRemoveLink(Error(), PersistentObject(), persistent.Get(), kKsPrivilegesLink);
}

HRESULT CKSMetaStore::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }

HRESULT CKSMetaStore::ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) {
  if ((tag < 0 ? ~tag : tag) != kPropertySets) return S_OK;
  if (itemIid != IID_IKSPropertySet || !item) return Error().Raise(E_UNEXPECTED);
  return UnlinkDefinitionChain(item);
}

// Takes the removed set's definitions out of their order chain, one link at a time from the set onwards.
HRESULT CKSMetaStore::UnlinkDefinitionChain(IUnknown* propertySet) {
  ComPtr<IUnknown> setObject;
  HRESULT hr = KsGetPersistentObjectOf(Error(), propertySet, &setObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> current;
  hr = Error().Ask(setObject.Get(), IID_IKSExtendedObject, &current);
  bool isSet = true;
  while (SUCCEEDED(hr)) {
    ComPtr<IKSObject> next;
    hr = current->GetUniqueChild(kKsDefinitionOrderLink, &next);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD || (SUCCEEDED(hr) && !next)) {
      Error().ClearErrorInfo();  // the end of the chain
      return S_OK;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    if (!isSet) current->Unlock(0, 0, 0);
    hr = current->RemoveChild(next.Get(), kKsDefinitionOrderLink);
    if (!isSet) current->Lock(0, 0, 0);
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    ComPtr<IKSExtendedObject> child;
    hr = Error().Ask(next.Get(), IID_IKSExtendedObject, &child);
    current = std::move(child);
    isSet = false;
  }
  return hr;
}

HRESULT CKSMetaStore::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSMetaStore::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSMetaStore::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
