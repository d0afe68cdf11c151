#include "CKSRBSDefinition.h"

#include "CKSCollectionEventSink.h"
#include "CKSError.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace {

const GUID kNoOwner{};
// Engine operator codes of the privilege filter.
constexpr ULONG kOperatorBitsSet = 6;
constexpr ULONG kOperatorIsNull = 9;
// Table-view option of the privileges view.
constexpr LONG kPrivilegeViewOption = 24;
// Document-type relation values: only with document-type security (1), only without (2).
constexpr LONG kWithDocumentTypes = 1;
constexpr LONG kWithoutDocumentTypes = 2;
constexpr LONG kProtected = 1;

bool IsObjectReference(const VARIANT* item) {
  if (!item) return false;
  const VARTYPE vt = item->vt & ~VT_BYREF;
  return vt == VT_DISPATCH || vt == VT_UNKNOWN;
}

}  // namespace

const KsChildViewEntry CKSRBSDefinition::kViews[2] = {
    {1, &kKsUserRolesLink, &kNoOwner, &IID_IKSUserRole, 0},
    {1, &kKsPrivilegesLink, &kNoOwner, &IID_IKSPrivilege2, IDS_PN_PRIVILEGEPROPERTYSET},
};

CKSRBSDefinition::CKSRBSDefinition(CLibrary* library, REFGUID metaClassId)
    : CKSRBSDefinition(0, library, metaClassId, 0) {}

CKSRBSDefinition::CKSRBSDefinition(UINT propertySetId, CLibrary* library, REFGUID metaClassId, LONG ownViewCount)
    : CKSMetaObject(propertySetId, library, metaClassId), ownViewCount_(ownViewCount) {
  Error().SetInterfaceId(IID_IKSExtendedRoleBasedSecurityDefinition);
  InitTypeInfo(IID_IKSExtendedRoleBasedSecurityDefinition, static_cast<IKSExtendedRoleBasedSecurityDefinition*>(this));
}

CKSRBSDefinition::~CKSRBSDefinition() = default;

void* CKSRBSDefinition::GetInterface(REFIID iid) {
  if (iid == IID_IKSRoleBasedSecurityDefinition || iid == IID_IKSExtendedRoleBasedSecurityDefinition ||
      iid == IID_IDispatch) {
    return static_cast<IKSExtendedRoleBasedSecurityDefinition*>(this);
  }
  if (iid == IID_IKSEventSinkHost) return static_cast<IKSEventSinkHost*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSRBSDefinition::InitializeObject(IUnknown* section, IUnknown* object) {
  if (ownViewCount_ == 0 && ExtensionTableCount() == 0) {
    HRESULT hr = SetExtensionTable(2, kViews);
    if (FAILED(hr)) return hr;
  }
  return InitPersist(section, object);
}

HRESULT CKSRBSDefinition::CheckBoundObject() {
  return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

// ---- Creation.

HRESULT CKSRBSDefinition::AbortAfter(HRESULT hr) {
  // The store was changed already: the whole transaction goes, so that a commit cannot keep half of it.
  GetSection()->Abort();
  Error().Publish();
  return hr;
}

HRESULT CKSRBSDefinition::RefuseTakenName(const Kind& kind, const OLECHAR* name) {
  BStr text(name);
  ComPtr<IKSObject> existing;
  HRESULT hr = PersistentObject()->FindChildByInternalName(*kind.link, text, &existing);
  if (SUCCEEDED(hr) && existing) return Error().Raise(kind.exists, 0, name);
  if (SUCCEEDED(hr) || hr == KSOM_E_OBJECTNOTFOUND) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  // Only "not found" means the name is free; a lookup that failed otherwise could hide an existing one.
  return Error().TakeOver(hr, PersistentObject());
}

HRESULT CKSRBSDefinition::MakeLinkedChild(const Kind& kind, const OLECHAR* name, const OLECHAR* displayName,
                                          IKSObject** child) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = ExtendedSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IKSExtendedMetaStore> bootstrap;
  hr = Error().Ask(metaStore.Get(), IID_IKSExtendedMetaStore, &bootstrap);
  if (FAILED(hr)) return hr;
  GUID classId{};
  hr = bootstrap->GetBootstrapClassID(kind.bootstrapKind, &classId);
  if (FAILED(hr)) return Error().TakeOver(hr, bootstrap.Get());
  ComPtr<IKSObject> made;
  hr = ExtendedSection()->CreateObjectEx(classId, 0, &made);
  if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  BStr internalName(name);
  BStr display(displayName);
  IUnknown* failedAt = made.Get();
  hr = made->PutInternalName(internalName);
  if (SUCCEEDED(hr)) hr = made->PutDisplayName(display);
  if (SUCCEEDED(hr)) {
    failedAt = PersistentObject();
    hr = PersistentObject()->AddRelation(nullptr, made.Get(), *kind.link, 0);
  }
  if (FAILED(hr)) return AbortAfter(Error().TakeOver(hr, failedAt));
  *child = made.Detach();
  return S_OK;
}

HRESULT CKSRBSDefinition::CreateChild(const Kind& kind, const OLECHAR* name, const OLECHAR* displayName, REFIID iid,
                                      void** out) {
  if (out) *out = nullptr;
  if (!name || !displayName || !out) return Error().Raise(E_INVALIDARG);
  if (!ExtendedSection()) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = RefuseTakenName(kind, name);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = MakeLinkedChild(kind, name, displayName, &child);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> wrapper;
  hr = child->GetTypedObject(&wrapper);
  if (SUCCEEDED(hr) && !wrapper) hr = E_UNEXPECTED;
  if (FAILED(hr)) return AbortAfter(Error().TakeOver(hr, child.Get()));
  hr = wrapper->QueryInterface(iid, out);
  if (FAILED(hr)) return AbortAfter(Error().TakeOver(hr, wrapper.Get()));
  return S_OK;
}

HRESULT CKSRBSDefinition::CreatePrivilegeObject(const OLECHAR* name, const OLECHAR* displayName,
                                                IKSPrivilege** out) {
  static const Kind kPrivilege{kPrivilegeKind, &kKsPrivilegesLink, KSOM_E_PRIVILEGEALREADYEXISTS};
  return CreateChild(kPrivilege, name, displayName, IID_IKSPrivilege, reinterpret_cast<void**>(out));
}

HRESULT CKSRBSDefinition::CreateUserRoleObject(const OLECHAR* name, const OLECHAR* displayName, IKSUserRole** out) {
  static const Kind kRole{kUserRoleKind, &kKsUserRolesLink, KSOM_E_USERROLEALREADYEXISTS};
  return CreateChild(kRole, name, displayName, IID_IKSUserRole, reinterpret_cast<void**>(out));
}

// Privileges and roles are the vault's configuration: a client makes them only with the right to change it.
HRESULT CKSRBSDefinition::CreatePrivilege(BSTR name, BSTR displayName, IKSPrivilege** privilege) {
  if (privilege) *privilege = nullptr;
  HRESULT hr = ExtendedSection() ? CheckConfigurationChange() : S_OK;
  return FAILED(hr) ? hr : CreatePrivilegeObject(name, displayName, privilege);
}

HRESULT CKSRBSDefinition::CreateUserRole(BSTR name, BSTR displayName, IKSUserRole** role) {
  if (role) *role = nullptr;
  HRESULT hr = ExtendedSection() ? CheckConfigurationChange() : S_OK;
  return FAILED(hr) ? hr : CreateUserRoleObject(name, displayName, role);
}

// ---- Lookups and views.

HRESULT CKSRBSDefinition::GetPrivilege(BSTR name, IKSPrivilege** privilege) {
  return GetChildByName(KSOM_E_PRIVILEGENOTFOUND, kKsPrivilegesLink, name, IID_IKSPrivilege,
                        reinterpret_cast<void**>(privilege));
}

HRESULT CKSRBSDefinition::GetUserRole(BSTR name, IKSUserRole** role) {
  return GetChildByName(KSOM_E_USERROLENOTFOUND, kKsUserRolesLink, name, IID_IKSUserRole,
                        reinterpret_cast<void**>(role));
}

HRESULT CKSRBSDefinition::get_UserRoles(IDispatch** view) {
  if (view) *view = nullptr;
  if (!view) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> opened;
  HRESULT hr = GetChildView(KSOM_E_CANNOTLOADUSERROLESCOLLECTION, ownViewCount_, &opened);
  if (FAILED(hr)) return hr;
  hr = opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view));
  return FAILED(hr) ? Error().TakeOver(hr, opened.Get()) : S_OK;
}

HRESULT CKSRBSDefinition::get_Privileges(IDispatch** view) {
  if (view) *view = nullptr;
  if (!view) return Error().Raise(E_INVALIDARG);
  ComPtr<IUnknown> opened;
  HRESULT hr;
  if (InternalFlags() & kPlainPrivilegeView) {
    hr = GetChildView(KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION, ownViewCount_ + 1, &opened);
    if (FAILED(hr)) return hr;
  } else {
    hr = CheckBoundObject();
    if (FAILED(hr)) return hr;
    hr = OpenFilteredPrivilegeView(*this, PersistentObject(), kKsPrivilegesLink,
                                   static_cast<IKSEventSinkHost*>(this), ownViewCount_ + 1, &opened);
    if (FAILED(hr)) {
      Error().Raise(KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION, 1);
      return KSOM_E_CANNOTLOADPRIVILEGESCOLLECTION;
    }
  }
  hr = opened->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(view));
  return FAILED(hr) ? Error().TakeOver(hr, opened.Get()) : S_OK;
}

namespace {

// The definition object's related objects over linkClass, narrowed to the privileges that apply with the
// document-type security setting use (or that say nothing about it).
HRESULT SelectApplyingPrivileges(CKSError& error, IInternalKSObject2* definition, REFGUID linkClass,
                                 VARIANT_BOOL use, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = definition->GetParentsQuery(&start);
  if (SUCCEEDED(hr) && !start) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, definition);
  ComPtr<IKSObjectQuery> related;
  hr = start->Navigate1(linkClass, 0, &related);
  if (SUCCEEDED(hr) && !related) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, start.Get());
  BStr path;
  hr = KsGetPropertyPathInSet(error, IDS_PN_PRIVILEGEPROPERTYSET, IDS_PN_PRV_DTSAWARE, &path);
  if (FAILED(hr)) return hr;
  BSTR paths[2] = {path.Get(), path.Get()};
  ULONG operators[2] = {kOperatorBitsSet, kOperatorIsNull};
  VariantValue values[2];
  values[0] = VariantValue(static_cast<LONG>(use != VARIANT_FALSE ? kWithDocumentTypes : kWithoutDocumentTypes));
  values[1].Ptr()->vt = VT_NULL;
  VARIANT criteria[2] = {values[0].Get(), values[1].Get()};
  hr = related->SelectByPaths(1, 2, paths, operators, criteria, 0, 0, result);
  if (SUCCEEDED(hr) && !*result) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, related.Get()) : S_OK;
}

// The vault's document-type security switch on the meta store's object: VT_BOOL as stored; never written
// (VT_EMPTY or VT_NULL) is off; any other type E_UNEXPECTED.
HRESULT ReadUseDocumentTypeSecurity(CKSError& error, IUnknown* storeObject, VARIANT_BOOL* use) {
  *use = VARIANT_FALSE;
  ComPtr<IInternalKSObject2> store;
  HRESULT hr = error.Ask(storeObject, IID_IInternalKSObject2, &store);
  if (FAILED(hr)) return hr;
  BStr name(u"_USE_DOCUMENTTYPE_SECURITY");
  VariantValue value;
  hr = store->GetAttributeEx(0, name, value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, store.Get());
  if (value.Type() == VT_BOOL) {
    *use = value.Get().boolVal;
    return S_OK;
  }
  return value.Type() == VT_EMPTY || value.Type() == VT_NULL ? S_OK : error.Raise(E_UNEXPECTED);
}

}  // namespace

HRESULT CKSRBSDefinition::OpenFilteredPrivilegeView(CKSEDMBase& caller, IUnknown* definitionObject,
                                                    REFGUID linkClass, IKSEventSinkHost* host, LONG index,
                                                    IUnknown** view) {
  CKSError& error = caller.Error();
  if (!view) return error.Raise(E_POINTER);
  *view = nullptr;
  if (!definitionObject || !caller.GetSection()) return error.Raise(E_UNEXPECTED);
  ComPtr<IInternalKSObject2> definition;
  HRESULT hr = error.Ask(definitionObject, IID_IInternalKSObject2, &definition);
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = caller.GetSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, caller.GetSection());
  ComPtr<IUnknown> storeObject;
  hr = KsGetPersistentObjectOf(error, metaStore.Get(), &storeObject);
  if (FAILED(hr)) return hr;
  VARIANT_BOOL use = VARIANT_FALSE;
  hr = ReadUseDocumentTypeSecurity(error, storeObject.Get(), &use);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> result;
  hr = SelectApplyingPrivileges(error, definition.Get(), linkClass, use, &result);
  if (FAILED(hr)) return hr;
  if (use != VARIANT_FALSE) {
    // The privileges of the two special document classes apply with document-type security whatever their
    // own setting; a vault without such a class has none of them.
    for (HRESULT (CKSEDMBase::*merge)(IUnknown*, REFGUID, IKSObjectQuery**) :
         {&CKSEDMBase::GetHybridPartDocumentEntry, &CKSEDMBase::GetEmergencyDocumentEntry}) {
      IKSObjectQuery* merged = result.Detach();
      hr = (caller.*merge)(storeObject.Get(), kKsDocumentTypesLink, &merged);
      result.Attach(merged);
      if (hr == KSOM_E_OBJECTNOTFOUND) {
        error.ClearErrorInfo();
        continue;
      }
      if (FAILED(hr)) return hr;
    }
  }
  ComPtr<IUnknown> table;
  hr = definition->GetRelationsTable(linkClass, kNoOwner, IID_IKSPrivilege2, kPrivilegeViewOption, &table);
  if (SUCCEEDED(hr) && !table) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, definition.Get());
  BStr setName;
  hr = error.LoadStringBstr(IDS_PN_PRIVILEGEPROPERTYSET, &setName);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(setName, &columns);
  if (SUCCEEDED(hr) && !columns) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, metaStore.Get());
  // The view's own fill puts the vault's common columns (internal name first: the rows' keys) before the
  // privileges' own.
  ComPtr<IKSTableViewCollectionWrite> writer;
  hr = error.Ask(table.Get(), IID_IKSTableViewCollectionWrite, &writer);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(writer->Fill(result.Get(), columns.Get(), -1), writer.Get());
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> collection;
  hr = error.Ask(table.Get(), IID_IKSTableViewCollection, &collection);
  if (FAILED(hr)) return hr;
  if (host) {
    hr = KsAdviseCollectionEvents(error, index, IID_IKSPrivilege2, host, collection.Get());
    if (FAILED(hr)) return hr;
  }
  *view = collection.Detach();
  return S_OK;
}

// ---- The change right.

// Which privilege guards security changes decides who may widen anybody's rights: it is the vault's
// configuration, so the configuration check always comes first, whether a privilege guards the changes yet or not
// (with role-based security off every caller holds the current one). SetRightPrivilege then demands the current
// change privilege too.
HRESULT CKSRBSDefinition::putref_ChangePrivilege(IKSPrivilege* privilege) {
  HRESULT hr = CheckBoundObject();
  if (SUCCEEDED(hr)) hr = CheckConfigurationChange();
  if (FAILED(hr)) return hr;
  return SetRightPrivilege(kKsChangeRightName, privilege);
}

HRESULT CKSRBSDefinition::get_ChangePrivilegeName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  return GetRightPrivilege(kKsChangeRightName, nullptr, name);
}

HRESULT CKSRBSDefinition::get_ChangePrivilege(IKSPrivilege** privilege) {
  if (!privilege) return Error().Raise(E_INVALIDARG);
  *privilege = nullptr;
  BStr name;
  HRESULT hr = GetRightPrivilege(kKsChangeRightName, nullptr, &name);
  if (hr == KSOM_E_PRIVILEGENOTFOUND) {
    Error().ClearErrorInfo();  // no privilege assigned: none
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  return GetPrivilege(name, privilege);
}

HRESULT CKSRBSDefinition::ReservedOperation(IUnknown* argument) {
  return Error().Raise(argument ? E_NOTIMPL : E_INVALIDARG);
}

// ---- Removal guard.

HRESULT CKSRBSDefinition::GuardRoleRemoval(VARIANT* item) {
  ComPtr<IInternalKSObject2> role;
  HRESULT hr = GetInternalObjectOfVariant(item, &role);
  if (FAILED(hr)) return hr;
  LONG assignments = 0;
  hr = role->GetParentCount(kKsEnclosureAssignmentLink, &assignments);
  if (FAILED(hr)) return Error().TakeOver(hr, role.Get());
  return assignments != 0 ? Error().Raise(KSOM_E_USERROLESTILLASSIGNED) : S_OK;
}

HRESULT CKSRBSDefinition::RevokeFromAllRoles(IInternalKSObject2* privilege) {
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = privilege->EnumParents(kKsRoleGrantLink, &links);
  if (SUCCEEDED(hr) && !links) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, privilege);
  // Every grant is read before the first is removed, so that the walk never reads links it is changing.
  std::vector<KSLINK> grants;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links->Next(1, &record, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (hr != S_OK || fetched == 0) break;
    grants.push_back(record);
  }
  bool changed = false;
  for (const KSLINK& grant : grants) {
    ComPtr<IKSObject> role;
    hr = GetSection()->OpenObject(grant.parentId, &role);
    if (hr == KSOM_E_OBJECTWASDELETED) {
      Error().ClearErrorInfo();
      continue;
    }
    IUnknown* failedAt = GetSection();
    if (SUCCEEDED(hr) && !role) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
      failedAt = role.Get();
      hr = role->RemoveChildByID(grant.childId, kKsRoleGrantLink);
    }
    if (FAILED(hr)) {
      Error().TakeOver(hr, failedAt);
      return changed ? AbortAfter(hr) : hr;
    }
    changed = true;
  }
  return S_OK;
}

HRESULT CKSRBSDefinition::GuardPrivilegeRemoval(VARIANT* item) {
  if (!IsObjectReference(item)) return Error().Raise(E_POINTER);
  ComPtr<IKSPrivilege2> privilege;
  HRESULT hr = KsQueryVariantInterface(Error(), item, IID_IKSPrivilege2, reinterpret_cast<void**>(&privilege));
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> object;
  hr = GetInternalObjectOfVariant(item, &object);
  if (FAILED(hr)) return hr;
  LONG mode = 0;
  hr = privilege->get_ProtectionMode(&mode);
  if (FAILED(hr)) return Error().TakeOver(hr, privilege.Get());
  if (mode == kProtected) {
    // The internal flag is settable by any holder of the wrapper: it opens the way only for a caller who may
    // change the configuration anyway.
    if (!(InternalFlags() & kAllowProtectedRemoval)) return Error().Raise(E_ACCESSDENIED);
    hr = CheckConfigurationChange();
    if (FAILED(hr)) return hr;
  }
  return RevokeFromAllRoles(object.Get());
}

HRESULT CKSRBSDefinition::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  HRESULT hr = S_OK;
  if (tag == ownViewCount_ || tag == ownViewCount_ + 1) {
    hr = CheckBoundObject();
    if (SUCCEEDED(hr)) hr = tag == ownViewCount_ ? GuardRoleRemoval(item) : GuardPrivilegeRemoval(item);
  }
  *allowed = SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CKSRBSDefinition::BeforeAdd(LONG, VARIANT*, VARIANT_BOOL* allowed) {
  if (allowed) *allowed = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSRBSDefinition::DetachSink(LONG) { return S_OK; }
HRESULT CKSRBSDefinition::ItemAdded(LONG, LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSRBSDefinition::ItemRemoved(LONG, REFIID, IUnknown*) { return S_OK; }
HRESULT CKSRBSDefinition::AfterAdd(LONG, VARIANT*, LONG) { return S_OK; }
HRESULT CKSRBSDefinition::AfterRemove(LONG, VARIANT*) { return S_OK; }
HRESULT CKSRBSDefinition::ItemMoved(LONG, VARIANT*, LONG, VARIANT*) { return S_OK; }
