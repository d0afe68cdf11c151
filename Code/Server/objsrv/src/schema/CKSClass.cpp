#include "CKSClass.h"

#include "CKSError.h"
#include "CLibrary.h"
#include "CKSPropertySet.h"
#include "CKSStorage.h"
#include "KsBootstrapSchema.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsSchemaName.h"
#include "KsSchemaServices.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>
#include <string>

namespace {

// The child views of a class and the link classes behind them.
const GUID kNoOwner = {};
// The property sets a COM reference lists.
const GUID kExtensionPropertySetsLink = {0x04750719, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
const IID kComRefIid = {0x68CB6CCE, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const IID kStorageIid = {0x77CB6B06, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

enum ChildView : LONG { kPropertySetsView = 0, kUIExtensionsView = 1, kLogicExtensionsView = 2, kStoragesView = 3 };

constexpr LONG kMayExtendHybridPart = 0x100000;
constexpr OLECHAR kHybridPartClass[] = u"_HybridPartDocument";
constexpr OLECHAR kIsEnclosure[] = u"_ISENCLOSURE";
constexpr OLECHAR kEnclosureLinkRole[] = u"_ENCLOSURELINKROLE";
constexpr OLECHAR kHasAdditionalSecurity[] = u"_OBJHASADDSECURITY";

// The per-class rights, in the order of the interface's operations.
constexpr const OLECHAR* kRights[] = {
    u"_CAN_CREATE",         u"_CAN_DELETE",          u"_CAN_CREATEWC",       u"_CAN_SUBMITWC",
    u"_CAN_REVOKEWC",       u"_CAN_ASSIGNWA",        u"_CAN_RELEASEWA",      u"_CAN_REVOKEWA",
    u"_CAN_CREATEOTHERWC",  u"_CAN_SUBMITOTHERWC",   u"_CAN_REVOKEOTHERWC",  u"_CAN_VIEW",
    u"_CAN_EDIT",           u"_CAN_LISTCONTENT",
};
enum Right {
  kCanCreate, kCanDelete, kCanCreateWC, kCanSubmitWC, kCanRevokeWC, kCanAssignWA, kCanReleaseWA, kCanRevokeWA,
  kCanCreateOtherWC, kCanSubmitOtherWC, kCanRevokeOtherWC, kCanView, kCanEdit, kCanListContent,
};

}  // namespace

const GUID kKsClassMetaClassId = {0x67CB6C89, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSClass::CKSClass(CLibrary* library)
    : CKSMetaObject(IDS_PN_CLASSPROPERTYSET, library, kKsClassMetaClassId), libraryRef_(library) {
  Error().SetInterfaceId(IID_IKSClass);
  InitTypeInfo(IID_IKSClass, static_cast<IKSClass*>(this));
}

CKSClass::~CKSClass() = default;

void* CKSClass::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSClass) return static_cast<IKSClass*>(this);
  if (iid == IID_IKSRoleBasedSecuredClass || iid == IID_IKSExtendedRoleBasedSecuredClass ||
      iid == IID_IKSExtendedRoleBasedSecuredClass2) {
    return static_cast<IKSExtendedRoleBasedSecuredClass2*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSClass::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                 IKSClass** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSClass> cls;
  cls.Attach(new (std::nothrow) CKSClass(library));
  if (!cls) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = cls->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(cls->Error());
    return hr;
  }
  *out = static_cast<IKSClass*>(cls.Detach());  // the creation reference is the only one
  return S_OK;
}

HRESULT CKSClass::CreateInstanceById(CKSError& error, CLibrary* library, IUnknown* section, REFGUID id,
                                     IKSClass** out) {
  if (!out || !section) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSSection> opener;
  HRESULT hr = section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(&opener));
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSObject> object;
  hr = opener->OpenObject(id, &object);
  if (FAILED(hr)) return error.TakeOver(hr, opener.Get());
  return CreateInstance(error, library, section, object.Get(), out);
}

HRESULT CKSClass::CreateDispatch(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                 IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<IKSClass> cls;
  HRESULT hr = CreateInstance(error, library, section, object, cls.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  *out = cls.Detach();
  return S_OK;
}

HRESULT CKSClass::InitializeObject(IUnknown* section, IUnknown* object) {
  if (!object) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSObject> persistent;
  HRESULT hr = Error().Ask(object, IID_IKSObject, &persistent);
  if (FAILED(hr)) return hr;
  hr = persistent->GetID(&ownId_);
  if (FAILED(hr)) return Error().TakeOver(hr, persistent.Get());
  // The user-interface extension view is scoped to this class.
  const KsChildViewEntry table[] = {
      {0, &kKsClassPropertySetLink, &kNoOwner, &IID_IKSPropertySet, 0},
      {1, &kKsClassUIExtensionLink, &ownId_, &kComRefIid, IDS_PN_COMREFPROPERTYSET},
      {0, &kKsClassLogicExtensionLink, &kNoOwner, &kComRefIid, IDS_PN_COMREFPROPERTYSET},
      {0, &kKsClassesLink, &kNoOwner, &kStorageIid, IDS_PN_STORAGEPROPERTYSET},
  };
  hr = SetExtensionTable(4, table);
  if (FAILED(hr)) return hr;
  return InitPersist(section, object);
}

HRESULT CKSClass::CheckObject() { return PersistentObject() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSClass::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSClass::OpenView(HRESULT errorCode, LONG index, IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> opened;
  hr = GetChildView(errorCode, index, &opened);
  if (FAILED(hr)) return hr;
  return Error().Ask(opened.Get(), IID_IDispatch, view);
}

HRESULT CKSClass::get_PropertySets(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSPROPERTYSETCOLLECTION, kPropertySetsView, view);
}

HRESULT CKSClass::get_UIExtensions(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSUIEXTENSIONCOLLECTION, kUIExtensionsView, view);
}

HRESULT CKSClass::get_LogicExtensions(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSLOGICEXTENSIONCOLLECTION, kLogicExtensionsView, view);
}

HRESULT CKSClass::get_Storages(IDispatch** view) {
  return OpenView(KSOM_E_CANNOTLOADKSSTORAGECOLLECTION, kStoragesView, view);
}

HRESULT CKSClass::GetPropertySet(BSTR name, IKSPropertySet** set) {
  if (!set) return Error().Raise(E_INVALIDARG);
  *set = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  if (!name) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> child;
  hr = PersistentObject()->FindChildByInternalName(kKsClassPropertySetLink, name, &child);
  if (SUCCEEDED(hr) && !child) hr = KSOM_E_OBJECTNOTFOUND;
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, PersistentObject());
    if (hr != KSOM_E_OBJECTNOTFOUND) Error().LogIfListed(hr);
    return Error().Raise(KSOM_E_KSPROPERTYSETNOTFOUND, 1, name);
  }
  // A property set's typed wrapper is a CKSPropertySet over the same section and object.
  hr = CKSPropertySet::CreateInstance(Error(), libraryRef_.Get(), GetSection(), child.Get(), set);
  if (FAILED(hr)) Error().Publish();
  return hr;
}

HRESULT CKSClass::GetExtension(HRESULT errorCode, REFGUID link, BSTR progId, IDispatch** comRef) {
  if (!comRef) return Error().Raise(E_INVALIDARG);
  *comRef = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr internalName;
  hr = KsMakeInternalName(progId, &internalName);
  if (FAILED(hr)) return Error().Raise(hr);
  return GetChildByName(errorCode, link, internalName, IID_IDispatch, reinterpret_cast<void**>(comRef));
}

HRESULT CKSClass::GetUIExtension(BSTR progId, IDispatch** comRef) {
  return GetExtension(KSOM_E_KSUIEXTENSIONNOTFOUND, kKsClassUIExtensionLink, progId, comRef);
}

HRESULT CKSClass::GetLogicExtension(BSTR progId, IDispatch** comRef) {
  return GetExtension(KSOM_E_KSLOGICEXTENSIONNOTFOUND, kKsClassLogicExtensionLink, progId, comRef);
}

HRESULT CKSClass::GetStorage(BSTR name, IDispatch** storage) {
  if (!storage) return Error().Raise(E_INVALIDARG);
  *storage = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return GetChildByName(KSOM_E_KSSTORAGENOTFOUND, kKsClassesLink, name, IID_IDispatch,
                        reinterpret_cast<void**>(storage));
}

HRESULT CKSClass::AddStorage(BSTR name, LONG effectivityTypes, IDispatch** storage) {
  if (!storage || !name) return Error().Raise(E_INVALIDARG);
  *storage = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> existing;
  hr = GetStorage(name, &existing);
  if (SUCCEEDED(hr)) return Error().Raise(KSOM_E_KSSTORAGEEXISTS, 0, name);
  if (hr != KSOM_E_KSSTORAGENOTFOUND) return hr;
  Error().ClearErrorInfo();
  ComPtr<IKSObject> object;
  hr = CreateStorageObject(&object);
  if (FAILED(hr)) return hr;
  // A failure after the object is made leaves it to the caller's transaction.
  ComPtr<IKSStorage> made;
  hr = CKSStorage::CreateWithEffectivityTypes(Error(), libraryRef_.Get(), GetSection(), object.Get(),
                                              effectivityTypes, &made);
  if (SUCCEEDED(hr) && FAILED(hr = object->PutInternalName(name))) Error().TakeOver(hr, object.Get());
  if (SUCCEEDED(hr) && FAILED(hr = made->put_DisplayName(name))) Error().TakeOver(hr, made.Get());
  if (SUCCEEDED(hr) && FAILED(hr = PersistentObject()->AddRelation(nullptr, object.Get(), kKsClassesLink, 0))) {
    Error().TakeOver(hr, PersistentObject());
  }
  if (FAILED(hr)) return hr;
  *storage = made.Detach();  // IKSStorage is the dispatch part
  return S_OK;
}

// A new object of the schema's storage class.
HRESULT CKSClass::CreateStorageObject(IKSObject** object) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = ExtendedSection() ? ExtendedSection()->get_MetaStore(&metaStore) : E_UNEXPECTED;
  if (SUCCEEDED(hr) && !metaStore) hr = KSOM_E_CANNOTGETMETASTORE;
  if (FAILED(hr)) return ExtendedSection() ? Error().TakeOver(hr, ExtendedSection()) : Error().Raise(hr);
  ComPtr<IKSExtendedMetaStore> bootstrap;
  hr = Error().Ask(metaStore.Get(), IID_IKSExtendedMetaStore, &bootstrap);
  GUID classId{};
  if (SUCCEEDED(hr)) {
    hr = Error().TakeOverFailure(bootstrap->GetBootstrapClassID(kKsKindStorage, &classId), bootstrap.Get());
  }
  if (FAILED(hr)) return hr;
  hr = ExtendedSection()->CreateObjectEx(classId, 0, object);
  if (SUCCEEDED(hr) && !*object) hr = E_UNEXPECTED;
  return Error().TakeOverFailure(hr, ExtendedSection());
}

HRESULT CKSClass::get_InternalName(BSTR* name) { return ReadInternalName(name); }

HRESULT CKSClass::get_DisplayName(BSTR* name) { return ReadDisplayName(name); }

// A class's name is the vault's configuration: a caller in a section renames it only with the right to change
// the configuration.
HRESULT CKSClass::put_DisplayName(BSTR name) {
  const HRESULT hr = CheckConfigurationObjectChange();
  return FAILED(hr) ? hr : WriteDisplayName(name);
}

HRESULT CKSClass::IconNameId(LONG kind, UINT* nameId) {
  switch (kind) {
    case 1:
      *nameId = IDS_PN_ICONOPENNAME;
      return S_OK;
    case 2:
      *nameId = IDS_PN_ICONCLOSENAME;
      return S_OK;
    default:
      return Error().Raise(E_INVALIDARG);
  }
}

HRESULT CKSClass::get_IconName(LONG kind, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  UINT nameId = 0;
  HRESULT hr = IconNameId(kind, &nameId);
  if (FAILED(hr)) return hr;
  hr = CheckObject();
  if (FAILED(hr)) return hr;
  return GetPropertyString(nameId, name);
}

HRESULT CKSClass::put_IconName(LONG kind, BSTR name) {
  UINT nameId = 0;
  HRESULT hr = IconNameId(kind, &nameId);
  if (FAILED(hr)) return hr;
  if (!name) return Error().Raise(E_INVALIDARG);
  hr = CheckObject();
  if (FAILED(hr)) return hr;
  return PutPropertyString(nameId, name);
}

HRESULT CKSClass::put_ProgID(BSTR progId) {
  if (!progId) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  // The ProgID names the component the server creates for objects of the class: choosing it is a change of
  // the vault's configuration.
  hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  return PutPropertyString(IDS_PN_PROGID, progId);
}

HRESULT CKSClass::PutBootstrapProgId(IKSClass* cls, BSTR progId) {
  if (!cls || !progId) return E_INVALIDARG;
  auto* wrapper = static_cast<CKSClass*>(cls);
  HRESULT hr = wrapper->CheckObject();
  return FAILED(hr) ? hr : wrapper->PutPropertyString(IDS_PN_PROGID, progId);
}

HRESULT CKSClass::get_ProgID(BSTR* progId) {
  if (!progId) return Error().Raise(E_INVALIDARG);
  *progId = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return GetPropertyString(IDS_PN_PROGID, progId);
}

HRESULT CKSClass::GetUIExtensionsOfType(BSTR typeId, IDispatch** view) {
  if (view) *view = nullptr;
  if (!typeId || !view) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return OpenComRefsOfType(kKsClassUIExtensionLink, typeId, view);
}

HRESULT CKSClass::get_InheritanceStyle(LONG* style) {
  if (!style) return Error().Raise(E_INVALIDARG);
  *style = 0;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = GetProperty(IDS_PN_INHERITANCESTYLE, &value);
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_I4) {
    *style = value.Get().lVal;
    return S_OK;
  }
  return (value.Type() == VT_NULL || value.Type() == VT_EMPTY) ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSClass::put_InheritanceStyle(LONG style) {
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return PutPropertyLong(IDS_PN_INHERITANCESTYLE, style);
}

HRESULT CKSClass::ObjectSecurity(IKSObjectSecurity** security) {
  *security = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security);
}

HRESULT CKSClass::put_SecurityDescriptor(VARIANT descriptor) {
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  // The object checks the caller: privileged or administrative, or holding WRITE_DAC on the class object.
  return Error().TakeOverFailure(security->PutSecurityDescriptor(kKsClassSecurityKey, &descriptor), security.Get());
}

HRESULT CKSClass::get_SecurityDescriptor(VARIANT* descriptor) {
  if (!descriptor) return Error().Raise(E_INVALIDARG);
  VariantInit(descriptor);
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(security->GetSecurityDescriptor(kKsClassSecurityKey, descriptor), security.Get());
}

HRESULT CKSClass::get_AccessMask(LONG* mask) {
  if (!mask) return Error().Raise(E_INVALIDARG);
  *mask = 0;
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  hr = security->GetAccessMask(kKsClassSecurityKey, mask);
  if (FAILED(hr)) return Error().TakeOver(hr, security.Get());
  return S_OK;
}

HRESULT CKSClass::PutTruth(const OLECHAR* attribute, VARIANT_BOOL value) {
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VARIANT stored;
  stored.vt = VT_BOOL;
  stored.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  hr = PersistentObject()->SetAttribute(1, 3, BStr(attribute), stored);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSClass::GetTruth(const OLECHAR* attribute, VARIANT_BOOL* value) {
  *value = VARIANT_FALSE;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue stored;
  hr = PersistentObject()->GetAttribute(BStr(attribute), &stored);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  // Any nonzero value stored by an older writer counts as true.
  if (stored.Type() == VT_BOOL && stored.Get().boolVal) *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSClass::put_IsEnclosure(VARIANT_BOOL enclosure) { return PutTruth(kIsEnclosure, enclosure); }

HRESULT CKSClass::get_IsEnclosure(VARIANT_BOOL* enclosure) {
  if (!enclosure) return Error().Raise(E_INVALIDARG);
  return GetTruth(kIsEnclosure, enclosure);
}

HRESULT CKSClass::put_EnclosureLinkRole(BSTR role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VARIANT stored;
  stored.vt = VT_BSTR;
  stored.bstrVal = role;  // borrowed: SetAttribute copies its [in] value
  hr = PersistentObject()->SetAttribute(1, 3, BStr(kEnclosureLinkRole), stored);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSClass::get_EnclosureLinkRole(BSTR* role) {
  if (!role) return Error().Raise(E_INVALIDARG);
  *role = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  VariantValue stored;
  hr = PersistentObject()->GetAttribute(BStr(kEnclosureLinkRole), &stored);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *role = SysAllocString(stored.Type() == VT_BSTR && stored.Get().bstrVal ? stored.Get().bstrVal : u"");
  return *role ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSClass::put_ObjectHasAdditionalSecurity(VARIANT_BOOL additional) {
  return PutTruth(kHasAdditionalSecurity, additional);
}

HRESULT CKSClass::get_ObjectHasAdditionalSecurity(VARIANT_BOOL* additional) {
  if (!additional) return Error().Raise(E_POINTER);
  return GetTruth(kHasAdditionalSecurity, additional);
}

HRESULT CKSClass::GetRight(const OLECHAR* right, IDispatch** privilege) {
  if (!privilege) return Error().Raise(E_INVALIDARG);
  *privilege = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> found;
  hr = GetRightPrivilege(right, &found, nullptr);
  if (FAILED(hr) || !found) return hr;
  return Error().Ask(found.Get(), IID_IDispatch, privilege);
}

HRESULT CKSClass::GetRightName(const OLECHAR* right, BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return GetRightPrivilege(right, nullptr, name);
}

HRESULT CKSClass::PutRight(const OLECHAR* right, IDispatch* privilege) {
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  return SetRightPrivilege(right, privilege);
}

HRESULT CKSClass::put_CanChangeProperty(DKSPropertyDef* def, IDispatch* privilege) {
  if (!def) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr right;
  hr = BuildChangeRightName(def, &right);
  if (FAILED(hr)) return hr;
  return SetRightPrivilege(right, privilege);
}

HRESULT CKSClass::get_CanChangeProperty(DKSPropertyDef* def, IDispatch** privilege) {
  if (!privilege) return Error().Raise(E_INVALIDARG);
  *privilege = nullptr;
  if (!def) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr right;
  hr = BuildChangeRightName(def, &right);
  if (FAILED(hr)) return hr;
  return GetRight(right, privilege);
}

HRESULT CKSClass::GetCanChangePropertyPrivilegeName(BSTR name, BSTR* privilegeName) {
  if (!name || !privilegeName) return Error().Raise(E_INVALIDARG);
  *privilegeName = nullptr;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  BStr right;
  hr = BuildChangeRightName(name, &right);
  if (FAILED(hr)) return hr;
  return GetRightName(right, privilegeName);
}

HRESULT CKSClass::put_CanCreate(IDispatch* privilege) { return PutRight(kRights[kCanCreate], privilege); }
HRESULT CKSClass::get_CanCreate(IDispatch** privilege) { return GetRight(kRights[kCanCreate], privilege); }
HRESULT CKSClass::get_CanCreatePrivilegeName(BSTR* name) { return GetRightName(kRights[kCanCreate], name); }
HRESULT CKSClass::put_CanDelete(IDispatch* privilege) { return PutRight(kRights[kCanDelete], privilege); }
HRESULT CKSClass::get_CanDelete(IDispatch** privilege) { return GetRight(kRights[kCanDelete], privilege); }
HRESULT CKSClass::get_CanDeletePrivilegeName(BSTR* name) { return GetRightName(kRights[kCanDelete], name); }
HRESULT CKSClass::put_CanCreateWC(IDispatch* privilege) { return PutRight(kRights[kCanCreateWC], privilege); }
HRESULT CKSClass::get_CanCreateWC(IDispatch** privilege) { return GetRight(kRights[kCanCreateWC], privilege); }
HRESULT CKSClass::get_CanCreateWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanCreateWC], name); }
HRESULT CKSClass::put_CanSubmitWC(IDispatch* privilege) { return PutRight(kRights[kCanSubmitWC], privilege); }
HRESULT CKSClass::get_CanSubmitWC(IDispatch** privilege) { return GetRight(kRights[kCanSubmitWC], privilege); }
HRESULT CKSClass::get_CanSubmitWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanSubmitWC], name); }
HRESULT CKSClass::put_CanRevokeWC(IDispatch* privilege) { return PutRight(kRights[kCanRevokeWC], privilege); }
HRESULT CKSClass::get_CanRevokeWC(IDispatch** privilege) { return GetRight(kRights[kCanRevokeWC], privilege); }
HRESULT CKSClass::get_CanRevokeWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanRevokeWC], name); }
HRESULT CKSClass::put_CanAssignWA(IDispatch* privilege) { return PutRight(kRights[kCanAssignWA], privilege); }
HRESULT CKSClass::get_CanAssignWA(IDispatch** privilege) { return GetRight(kRights[kCanAssignWA], privilege); }
HRESULT CKSClass::get_CanAssignWAPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanAssignWA], name); }
HRESULT CKSClass::put_CanReleaseWA(IDispatch* privilege) { return PutRight(kRights[kCanReleaseWA], privilege); }
HRESULT CKSClass::get_CanReleaseWA(IDispatch** privilege) { return GetRight(kRights[kCanReleaseWA], privilege); }
HRESULT CKSClass::get_CanReleaseWAPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanReleaseWA], name); }
HRESULT CKSClass::put_CanRevokeWA(IDispatch* privilege) { return PutRight(kRights[kCanRevokeWA], privilege); }
HRESULT CKSClass::get_CanRevokeWA(IDispatch** privilege) { return GetRight(kRights[kCanRevokeWA], privilege); }
HRESULT CKSClass::get_CanRevokeWAPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanRevokeWA], name); }
HRESULT CKSClass::put_CanCreateOtherWC(IDispatch* privilege) { return PutRight(kRights[kCanCreateOtherWC], privilege); }
HRESULT CKSClass::get_CanCreateOtherWC(IDispatch** privilege) { return GetRight(kRights[kCanCreateOtherWC], privilege); }
HRESULT CKSClass::get_CanCreateOtherWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanCreateOtherWC], name); }
HRESULT CKSClass::put_CanSubmitOtherWC(IDispatch* privilege) { return PutRight(kRights[kCanSubmitOtherWC], privilege); }
HRESULT CKSClass::get_CanSubmitOtherWC(IDispatch** privilege) { return GetRight(kRights[kCanSubmitOtherWC], privilege); }
HRESULT CKSClass::get_CanSubmitOtherWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanSubmitOtherWC], name); }
HRESULT CKSClass::put_CanRevokeOtherWC(IDispatch* privilege) { return PutRight(kRights[kCanRevokeOtherWC], privilege); }
HRESULT CKSClass::get_CanRevokeOtherWC(IDispatch** privilege) { return GetRight(kRights[kCanRevokeOtherWC], privilege); }
HRESULT CKSClass::get_CanRevokeOtherWCPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanRevokeOtherWC], name); }
HRESULT CKSClass::put_CanView(IDispatch* privilege) { return PutRight(kRights[kCanView], privilege); }
HRESULT CKSClass::get_CanView(IDispatch** privilege) { return GetRight(kRights[kCanView], privilege); }
HRESULT CKSClass::get_CanViewPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanView], name); }
HRESULT CKSClass::put_CanEdit(IDispatch* privilege) { return PutRight(kRights[kCanEdit], privilege); }
HRESULT CKSClass::get_CanEdit(IDispatch** privilege) { return GetRight(kRights[kCanEdit], privilege); }
HRESULT CKSClass::get_CanEditPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanEdit], name); }
HRESULT CKSClass::put_CanListContent(IDispatch* privilege) { return PutRight(kRights[kCanListContent], privilege); }
HRESULT CKSClass::get_CanListContent(IDispatch** privilege) { return GetRight(kRights[kCanListContent], privilege); }
HRESULT CKSClass::get_CanListContentPrivilegeName(BSTR* name) { return GetRightName(kRights[kCanListContent], name); }

HRESULT CKSClass::DetachSink(LONG) { return S_OK; }

HRESULT CKSClass::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  if (tag != kUIExtensionsView) {
    if (*allowed) *allowed = VARIANT_TRUE;
    return S_OK;
  }
  *allowed = VARIANT_FALSE;
  HRESULT hr = CheckObject();
  if (FAILED(hr)) return hr;
  if (!(InternalFlags() & kMayExtendHybridPart)) {
    BStr internalName;
    hr = get_InternalName(&internalName);
    if (FAILED(hr)) return hr;
    if (CvIEquals(internalName.View(), kHybridPartClass)) {
      BStr displayName;
      get_DisplayName(&displayName);
      return Error().Raise(KSOM_E_CANNOTREGISTEREXT, 0, displayName ? displayName.Get() : u"", internalName.Get());
    }
  }
  hr = AttachExtensionPropertySets(item);
  if (FAILED(hr)) return hr;
  *allowed = VARIANT_TRUE;
  return S_OK;
}

// The property sets the extension (a COM reference) lists join the class's own; one the class has already is
// left as it is.
HRESULT CKSClass::AttachExtensionPropertySets(VARIANT* item) {
  if (!item) return Error().Raise(E_INVALIDARG);
  VariantValue asUnknown;
  HRESULT hr = VariantChangeType(asUnknown.Ptr(), item, 0, VT_UNKNOWN);
  if (FAILED(hr)) return Error().Raise(hr);
  ComPtr<IUnknown> persistent;
  hr = GetPersistentObjectOfVariant(asUnknown.Ptr(), &persistent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> extension;
  hr = Error().Ask(persistent.Get(), IID_IKSObject, &extension);
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = get_PropertySets(&view);
  ComPtr<IKSTableViewCollection> sets;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &sets);
  ComPtr<IEnumKSLINK> links;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(extension->EnumChildren(kExtensionPropertySetsLink, &links),
                                                  extension.Get());
  if (FAILED(hr)) return hr;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    if (!links || links->Next(1, &record, &fetched) != S_OK || fetched != 1) return S_OK;
    ComPtr<IKSObject> setObject;
    hr = Error().TakeOverFailure(ExtendedSection()->OpenObject(record.childId, &setObject), ExtendedSection());
    VariantValue set;
    if (SUCCEEDED(hr)) {
      hr = setObject->GetTypedObject(&set.Ptr()->pdispVal);
      if (SUCCEEDED(hr)) set.Ptr()->vt = VT_DISPATCH;
      Error().TakeOverFailure(hr, setObject.Get());
    }
    VariantValue none;
    if (SUCCEEDED(hr)) hr = sets->Add(set.Get(), none.Get(), none.Get(), none.Get());
    if (hr == KSOM_E_ADDINGNOTALLOWED) {
      Error().ClearErrorInfo();  // the class has the set already
      hr = S_OK;
    }
    if (FAILED(hr)) return Error().TakeOverFailure(hr, sets.Get());
  }
}

HRESULT CKSClass::BeforeRemove(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_INVALIDARG);
  *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSClass::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSClass::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSClass::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSClass::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSClass::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
