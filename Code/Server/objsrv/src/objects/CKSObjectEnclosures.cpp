// CKSObject: role-based enclosures, their user-role assignments and the active enclosure of objects.
//
// An assignment is the link object of an enclosure -> role link (kKsEnclosureAssignmentLink), named after the user or
// group it is given to; an enclosure that inherits from its parent holds copies of the parent's links (the same
// assignment objects). Assignments decide who holds which privileges, so changing them is a change of the vault's
// configuration: only who may change the configuration changes them, and under role-based security only with the
// vault's change privilege held in this enclosure: judged on the enclosure itself (not on the vault's root, where
// nothing restricts the caller), so that only a holder of that privilege here can widen anybody's rights here.
// What the object layer keeps in step itself (a new enclosure that follows its parent, the enclosures below one
// that changed, the root context's copy) goes on without the caller's check, through the unchecked forms.
#include "CKSObject.h"

#include "CKSAssignmentRemoval.h"
#include "CKSCollection.h"
#include "CKSSecurity.h"
#include "CKSUserRole.h"
#include "CKSUserRoleAssignment.h"
#include "CRoleBasedClassInfo.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <string>

namespace {

constexpr const OLECHAR kActiveEnclosure[] = u"__ACTIVE_ENCLOSURE";
constexpr const OLECHAR kInheritFromParent[] = u"__INHERITFROMPARENT";
constexpr const OLECHAR kDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";
constexpr LONG kAssignmentKind = 10;

// The index of levelId in path, searched from the innermost level; -1 when it is not on the path.
LONG FindLevel(const CKSSimpleContext& path, REFGUID levelId) {
  for (LONG i = path.GetLevelCount() - 1; i >= 0; --i) {
    if (path.GetLevelIds()[i] == levelId) return i;
  }
  return -1;
}

// The number of levels below which the active enclosure is the level itself: a user context stands for the
// level above it.
LONG EnclosureLevel(const CKSSimpleContext& path, LONG index) {
  const LONG value = path.GetLevelValue(index);
  return std::max<LONG>(index - (value != 0 ? 1 : 0), 0);
}

HRESULT WriteActiveEnclosure(CKSError& error, const CKSSimpleContext& path, IKSItem* item, LONG n,
                             const OLECHAR* text) {
  VariantValue value(text);
  BStr name(kActiveEnclosure);
  const HRESULT hr = item->SetAttribute(name, 1, n + 1, const_cast<GUID*>(path.GetLevelIds()), value.Get());
  return FAILED(hr) ? error.TakeOver(hr, item) : S_OK;
}

}  // namespace

HRESULT CKSObject::LocateLevel(const GUID& levelId, LONG* n) const {
  const LONG index = FindLevel(contextPath_, levelId);
  if (index < 0) return E_UNEXPECTED;
  *n = EnclosureLevel(contextPath_, index);
  return S_OK;
}

HRESULT CKSObject::SetActiveEnclosureValue(CKSError& error, const CKSSimpleContext& path, IKSItem* item,
                                           REFGUID linkRole, IKSInternalSection* section, REFGUID levelId) {
  if (!item || !section) return error.Raise(E_INVALIDARG);
  const LONG index = FindLevel(path, levelId);
  if (index < 0) return error.Raise(E_UNEXPECTED);
  const LONG n = EnclosureLevel(path, index);
  const LONG value = path.GetLevelValue(index);
  BStr text;
  HRESULT hr;
  if (n > 0) {
    hr = section->IdToString(path.GetLevelIds()[n], &text);
    if (FAILED(hr)) return error.TakeOver(hr, section);
  } else {
    GUID role = linkRole;
    GUID parent{};
    const LONG levels = std::min<LONG>(value != 0 ? 2 : 1, path.GetLevelCount());
    hr = item->UniqueParent(&role, 0, 1, levels, const_cast<GUID*>(path.GetLevelIds()), &parent);
    if (hr == KSCI_E_NOOBJECT) return S_OK;  // no parent along the role: no enclosure
    if (FAILED(hr)) return error.TakeOver(hr, item);
    hr = section->IdToString(parent, &text);
    if (FAILED(hr)) return error.TakeOver(hr, section);
  }
  return WriteActiveEnclosure(error, path, item, n, text.Get());
}

HRESULT CKSObject::InheritActiveEnclosure(IUnknown* child) {
  if (!child) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  ComPtr<IInternalKSObject2> object;
  hr = Error().Ask(child, IID_IInternalKSObject2, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = object->GetOwnItem(&item);
  if (SUCCEEDED(hr) && !item) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  ComPtr<CRoleBasedClassInfo> info;
  hr = KsGetRoleBasedClassInfo(Error(), GetSection(), item.Get(), &info);
  if (FAILED(hr)) return hr;
  if (!info || info->EnclosureLinkRole() == GUID{}) return S_OK;
  GUID last{};
  hr = KsLastContextId(Error(), true, item.Get(), nullptr, 0, &last);
  if (FAILED(hr)) return hr;
  LONG n = 0;
  if (FAILED(LocateLevel(last, &n))) return Error().Raise(E_UNEXPECTED);
  GUID enclosureId{};
  if (n > 0) {
    enclosureId = contextPath_.GetLevelIds()[n];
  } else {
    hr = GetID(&enclosureId);
    if (FAILED(hr)) return hr;
  }
  BStr text;
  hr = GetSection()->IdToString(enclosureId, &text);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return WriteActiveEnclosure(Error(), contextPath_, item.Get(), n, text.Get());
}

// ---- IKSRoleBasedEnclosure2

HRESULT CKSObject::InternalOf(IUnknown* object, ComPtr<IInternalKSObject2>& internal) {
  VARIANT given;
  given.vt = VT_UNKNOWN;
  given.punkVal = object;
  return GetInternalObjectOfVariant(&given, &internal);
}

HRESULT CKSObject::CheckEnclosureOperation() {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  return GetSection() ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSObject::CheckAssignmentChange() {
  HRESULT hr = CheckConfigurationChange();
  if (FAILED(hr) || !RoleBasedChecksApply()) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = ExtendedSection() ? ExtendedSection()->get_MetaStore(&metaStore) : E_UNEXPECTED;
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
  hr = Error().Ask(metaStore.Get(), IID_IKSExtendedRoleBasedSecurityDefinition, &definition);
  if (FAILED(hr)) return hr;
  BStr privilege;
  hr = definition->get_ChangePrivilegeName(&privilege);
  if (hr == KSOM_E_PRIVILEGENOTFOUND) {
    Error().ClearErrorInfo();  // the vault names none: no check
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, definition.Get());
  if (!privilege.Get() || !*privilege.Get()) return S_OK;  // the vault names none: no check
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = CheckUserPrivilege(nullptr, GetSection(), nullptr, privilege.Get(), &granted, true);
  if (FAILED(hr)) return hr;
  if (granted != VARIANT_FALSE) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(privilege.Get());
  Error().Publish();
  return E_ACCESSDENIED;
}

HRESULT CKSObject::AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) {
  if (!assignment) return Error().Raise(E_POINTER);
  *assignment = nullptr;
  if (!name || !*name || !role) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) {
    ComPtr<IKSRoleBasedEnclosure> main;
    hr = GetMainEnclosure(&main);
    if (FAILED(hr)) return hr;
    hr = main->AddAssignment(name, role, assignment);
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  hr = CheckAssignmentChange();
  if (FAILED(hr)) return hr;
  ComPtr<IInternalKSObject2> roleObject;
  hr = InternalOf(role, roleObject);
  if (FAILED(hr)) return hr;
  GUID roleId{};
  hr = roleObject->GetID(&roleId);
  if (FAILED(hr)) return Error().TakeOver(hr, roleObject.Get());
  // The user's assignment of this role here, when it exists already.
  GUID linkRole = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  hr = engineItem_->EnumChildren(&linkRole, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  KSLINK record{};
  ULONG got = 0;
  ComPtr<IKSObject> made;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
    if (record.childId != roleId) continue;
    ComPtr<IKSObject> existing;
    hr = OpenById(record.linkObjectId, &existing);
    if (FAILED(hr)) return hr;
    BStr existingName;
    hr = existing->GetInternalName(&existingName);
    if (FAILED(hr)) return Error().TakeOver(hr, existing.Get());
    if (existingName.View() == std::u16string_view(name, SysStringLen(name))) {
      made = existing;
      break;
    }
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (!made) {
    ComPtr<IKSMetaStore> metaStore;
    hr = ExtendedSection()->get_MetaStore(&metaStore);
    if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
    ComPtr<IKSExtendedMetaStore> bootstrap;
    hr = Error().Ask(metaStore.Get(), IID_IKSExtendedMetaStore, &bootstrap);
    if (FAILED(hr)) return hr;
    GUID classId{};
    hr = bootstrap->GetBootstrapClassID(kAssignmentKind, &classId);
    if (FAILED(hr)) return Error().TakeOver(hr, bootstrap.Get());
    hr = ExtendedSection()->CreateObjectEx(classId, 0, &made);
    if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
    hr = made->PutInternalName(name);
    if (SUCCEEDED(hr)) hr = made->PutDisplayName(name);
    if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
    ComPtr<IKSObject> roleTarget;
    hr = Error().Ask(roleObject.Get(), IID_IKSObject, &roleTarget);
    if (FAILED(hr)) return hr;
    hr = AddRelation(made.Get(), roleTarget.Get(), kKsEnclosureAssignmentLink, 0);
    if (FAILED(hr)) return hr;
  }
  ForgetPrivilegeList();
  ForgetSharedPrivileges();
  ComPtr<IKSUserRoleAssignment> typed;
  hr = CKSUserRoleAssignment::CreateInstance(Error(), Library(), GetSection(), made.Get(), &typed);
  if (FAILED(hr)) return hr;
  return typed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(assignment));
}

HRESULT CKSObject::GetAssignments(IDispatch** assignments) {
  if (!assignments) return Error().Raise(E_POINTER);
  *assignments = nullptr;
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) {
    ComPtr<IKSRoleBasedEnclosure> main;
    hr = GetMainEnclosure(&main);
    if (FAILED(hr)) return hr;
    hr = main->GetAssignments(assignments);
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  std::vector<GUID> ids;
  hr = AssignedRoles(GetSection(), engineItem_.Get(), nullptr, nullptr, &ids);
  if (FAILED(hr)) return hr;
  ComPtr<CKSAssignmentRemoval> removal;
  removal.Attach(new (std::nothrow) CKSAssignmentRemoval(this));
  if (!removal) return Error().Raise(E_OUTOFMEMORY);
  ComPtr<CKSCollection> collection;
  collection.Attach(new (std::nothrow) CKSCollection(static_cast<IKSCollectionObserver*>(removal.Get())));
  if (!collection || !collection->Map()) return Error().Raise(E_OUTOFMEMORY);
  for (const GUID& id : ids) {
    ComPtr<IKSObject> object;
    hr = OpenById(id, &object);
    if (FAILED(hr)) return hr;
    ComPtr<IKSUserRoleAssignment> typed;
    hr = CKSUserRoleAssignment::CreateInstance(Error(), Library(), GetSection(), object.Get(), &typed);
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> item;
    hr = Error().Ask(typed.Get(), IID_IDispatch, &item);
    if (FAILED(hr)) return hr;
    BStr key;
    hr = GetSection()->IdToString(id, &key);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    hr = collection->Add(key.Get(), item.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(collection.Get()));
  }
  // Filled: from now on its changes are the enclosure's.
  hr = collection->SetObserver(0, static_cast<IKSCollectionObserver*>(removal.Get()));
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(collection.Get()));
  return static_cast<IKSCollection*>(collection.Get())->QueryInterface(IID_IDispatch,
                                                                        reinterpret_cast<void**>(assignments));
}

HRESULT CKSObject::RemoveAssignment(IUnknown* assignment) {
  if (!assignment) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckEnclosureOperation();
  if (SUCCEEDED(hr)) hr = CheckAssignmentChange();
  ComPtr<IInternalKSObject2> removed;
  if (SUCCEEDED(hr)) hr = InternalOf(assignment, removed);
  return SUCCEEDED(hr) ? RemoveAssignmentItem(removed.Get()) : hr;
}

HRESULT CKSObject::RemoveAssignmentLinks() {
  ForgetSharedPrivileges();
  GUID linkRole = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = engineItem_->EnumChildren(&linkRole, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  std::vector<KSLINK> records;
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) records.push_back(record);
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  for (KSLINK& r : records) {
    hr = engineItem_->DeleteLink(r.childId, &r.linkObjectId, kKsEnclosureAssignmentLink, 1, contextPath_.GetLevelCount(),
                                 PathIds(), 0);
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  }
  return S_OK;
}

HRESULT CKSObject::CopyAssignmentLinksFrom(IKSItem* parentEnclosure) {
  ForgetSharedPrivileges();
  GUID linkRole = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = parentEnclosure->EnumChildren(&linkRole, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, parentEnclosure);
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
    hr = engineItem_->AddLink(&record.linkObjectId, record.childId, kKsEnclosureAssignmentLink, record.word,
                              contextPath_.GetLevelCount(), PathIds(), 0);
    if (hr == KSCI_E_LINKALREADYEXISTS) continue;
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  }
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

HRESULT CKSObject::InheritAssignments(IDispatch* enclosure) {
  if (!enclosure) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) {
    ComPtr<IKSRoleBasedEnclosure> main;
    hr = GetMainEnclosure(&main);
    if (FAILED(hr)) return hr;
    hr = main->InheritAssignments(enclosure);
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  hr = CheckAssignmentChange();
  return FAILED(hr) ? hr : InheritAssignmentsFrom(enclosure);
}

HRESULT CKSObject::InheritAssignmentsFrom(IDispatch* enclosure) {
  if (!enclosure) return Error().Raise(E_INVALIDARG);
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return InheritAssignments(enclosure);  // the main document's, checked as the caller's change
  ComPtr<IInternalKSObject2> parent;
  hr = InternalOf(enclosure, parent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> parentItem;
  hr = parent->GetOwnItem(&parentItem);
  if (SUCCEEDED(hr) && !parentItem) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, parent.Get());
  hr = RemoveAssignmentLinks();
  if (SUCCEEDED(hr)) hr = CopyAssignmentLinksFrom(parentItem.Get());
  ForgetPrivilegeList();
  return hr;
}

HRESULT CKSObject::EnclosureChildren(std::vector<GUID>* children) {
  children->clear();
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), GetSection(), engineItem_.Get(), &info);
  if (FAILED(hr)) return hr;
  if (!info || info->EnclosureLinkRole() == GUID{}) return Error().Raise(E_UNEXPECTED);
  GUID role = info->EnclosureLinkRole();
  ComPtr<IEnumKSLINK> links;
  hr = engineItem_->EnumChildren(&role, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) children->push_back(record.childId);
  return FAILED(hr) ? Error().TakeOver(hr, links.Get()) : S_OK;
}

HRESULT CKSObject::PropagateAssignments() {
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) {
    ComPtr<IKSRoleBasedEnclosure> main;
    hr = GetMainEnclosure(&main);
    if (FAILED(hr)) return hr;
    hr = main->PropagateAssignments();
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  hr = CheckAssignmentChange();
  return FAILED(hr) ? hr : PropagateAssignmentsBelow();
}

HRESULT CKSObject::PropagateAssignmentsBelow() {
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return PropagateAssignments();  // the main document's, checked as the caller's change
  std::vector<GUID> children;
  hr = EnclosureChildren(&children);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> self;
  hr = Error().Ask(static_cast<IInternalKSObject2*>(this), IID_IDispatch, &self);
  if (FAILED(hr)) return hr;
  for (const GUID& id : children) {
    ComPtr<IKSObject> child;
    hr = GetSection()->OpenObject(id, &child);
    if (hr == E_ACCESSDENIED) {
      Error().ClearErrorInfo();
      continue;
    }
    if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    hr = KsFollowEnclosure(Error(), child.Get(), self.Get(), false);
    if (hr == E_ACCESSDENIED) {
      Error().ClearErrorInfo();
      continue;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CKSObject::get_InheritFromParent(VARIANT_BOOL* inherit) {
  if (!inherit) return Error().Raise(E_POINTER);
  *inherit = VARIANT_TRUE;
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  BStr name(kInheritFromParent);
  VariantValue value;
  hr = engineItem_->GetAttribute(name, contextPath_.GetLevelCount(), PathIds(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  if (value.Type() == VT_BOOL && value.Get().boolVal == VARIANT_FALSE) *inherit = VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSObject::put_InheritFromParent(VARIANT_BOOL inherit) {
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) {
    ComPtr<IKSRoleBasedEnclosure> main;
    hr = GetMainEnclosure(&main);
    if (FAILED(hr)) return hr;
    hr = main->put_InheritFromParent(inherit);
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  hr = CheckAssignmentChange();
  if (FAILED(hr)) return hr;
  VARIANT_BOOL current = VARIANT_TRUE;
  hr = get_InheritFromParent(&current);
  if (FAILED(hr)) return hr;
  if (inherit != VARIANT_FALSE && current == VARIANT_FALSE) {
    ComPtr<CRoleBasedClassInfo> info;
    hr = KsGetRoleBasedClassInfo(Error(), GetSection(), engineItem_.Get(), &info);
    if (FAILED(hr)) return hr;
    if (info && info->EnclosureLinkRole() != GUID{}) {
      ComPtr<IKSObject> parent;
      hr = GetUniqueParent(info->EnclosureLinkRole(), &parent);
      if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
        Error().ClearErrorInfo();
      } else if (FAILED(hr)) {
        return hr;
      } else {
        ComPtr<IDispatch> parentDispatch;
        hr = Error().Ask(parent.Get(), IID_IDispatch, &parentDispatch);
        if (SUCCEEDED(hr)) hr = InheritAssignmentsFrom(parentDispatch.Get());
        if (SUCCEEDED(hr)) hr = PropagateAssignmentsBelow();
        if (FAILED(hr)) return hr;
      }
    }
  }
  VariantValue value;
  value.Ptr()->vt = VT_BOOL;
  value.Ptr()->boolVal = inherit != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE;
  BStr name(kInheritFromParent);
  GUID level = contextPath_.GetLevelCount() ? contextPath_.GetLevelIds()[0] : GUID{};
  hr = engineItem_->SetAttribute(name, 1, contextPath_.GetLevelCount() ? 1 : 0, &level, value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, engineItem_.Get()) : S_OK;
}

HRESULT CKSObject::GetRoleAssignees(VARIANT role, VARIANT* names) {
  if (!names) return Error().Raise(E_POINTER);
  VariantInit(names);
  HRESULT hr = CheckEnclosureOperation();
  if (FAILED(hr)) return hr;
  if (isHybridPart_) return Error().Raise(E_UNEXPECTED);
  if (role.vt != VT_BSTR || !role.bstrVal) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSMetaStore> metaStore;
  hr = ExtendedSection()->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, ExtendedSection());
  ComPtr<IKSExtendedRoleBasedSecurityDefinition> definition;
  hr = Error().Ask(metaStore.Get(), IID_IKSExtendedRoleBasedSecurityDefinition, &definition);
  if (FAILED(hr)) return hr;
  ComPtr<IKSUserRole> found;
  hr = definition->GetUserRole(role.bstrVal, &found);
  if (FAILED(hr) || !found) {
    Error().ClearErrorInfo();
    return Error().Raise(E_INVALIDARG);
  }
  ComPtr<IInternalKSObject2> roleObject;
  hr = InternalOf(found.Get(), roleObject);
  if (FAILED(hr)) return hr;
  GUID roleId{};
  hr = roleObject->GetID(&roleId);
  if (FAILED(hr)) return Error().TakeOver(hr, roleObject.Get());
  GUID linkRole = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  hr = engineItem_->EnumChildren(&linkRole, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  bool any = false;
  std::vector<VariantValue> shown;
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
    any = true;
    if (record.childId != roleId) continue;
    ComPtr<IKSItem> assignment;
    hr = OpenItemById(record.linkObjectId, assignment);
    if (FAILED(hr)) return hr;
    BStr path(kDisplayNamePath);
    VariantValue name;
    hr = assignment->GetAttribute(path, contextPath_.GetLevelCount(), PathIds(), name.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, assignment.Get());
    shown.push_back(std::move(name));
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (!any) return S_FALSE;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(shown.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(shown.size()); ++i) {
    hr = SafeArrayPutElement(array, &i, shown[static_cast<size_t>(i)].Ptr());
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  names->vt = VT_ARRAY | VT_VARIANT;
  names->parray = array;
  return S_OK;
}

HRESULT KsFollowEnclosure(CKSError& error, IUnknown* target, IDispatch* source, bool propagate) {
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  HRESULT hr = error.Ask(target, IID_IKSRoleBasedEnclosure, &enclosure);
  if (FAILED(hr)) return hr;
  CKSObject* object = KsObjectOf(target);
  if (!object) return error.Raise(E_UNEXPECTED);
  hr = object->InheritAssignmentsFrom(source);
  if (SUCCEEDED(hr) && propagate) hr = object->PropagateAssignmentsBelow();
  return error.TakeOverFailure(hr, enclosure.Get());
}
