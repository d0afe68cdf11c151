// CKSObject: role-based privilege questions on the object for the caller or a named user.
//
// The privileges a user holds on an object are those granted by the roles the user is assigned in the object's
// enclosure: an assignment is the link object of an enclosure -> role link, named after the user, "*" or one of
// the user's groups (KsGroupMembership); every matching assignment counts, so a user holds the union of the
// roles given to the account and to its groups. The enclosure is the object itself for an enclosure class, else
// the object its "__ACTIVE_ENCLOSURE" names in the object's context path.
//
// Deliberate safe forms: a user without an assignment in an enclosure that has assignments holds nothing (only
// an enclosure without any assignment, or an object without enclosure, restricts nothing); a check for another
// user is never answered from the caller's list and never kept.
#include "CKSObject.h"

#include "CKSCollection.h"
#include "CKSSecurity.h"
#include "CKSUserRole.h"
#include "CRoleBasedClassInfo.h"
#include "KsDocumentTypePrivileges.h"
#include "KsGroupMembership.h"
#include "KsModelIds.h"
#include "KsPrivilegeRight.h"
#include "KsObjectRoutines.h"
#include "KsObjectRules.h"
#include "KsPrivilegeCache.h"

#include <Base/WideString.h>
#include <Security/Accounts.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr const OLECHAR kActiveEnclosure[] = u"__ACTIVE_ENCLOSURE";

bool IsNamed(const OLECHAR* name) { return name && *name; }

// One row of a privilege list: privilege ID text, role ID text, privilege key.
HRESULT MakeRow(const OLECHAR* privilegeId, const OLECHAR* roleId, const OLECHAR* key, VARIANT* row) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  if (!array) return E_OUTOFMEMORY;
  const OLECHAR* texts[3] = {privilegeId, roleId, key};
  for (LONG i = 0; i < 3; ++i) {
    VARIANT cell;
    cell.vt = VT_BSTR;
    cell.bstrVal = SysAllocString(texts[i]);
    const HRESULT hr = cell.bstrVal ? SafeArrayPutElement(array, &i, &cell) : E_OUTOFMEMORY;
    SysFreeString(cell.bstrVal);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  row->vt = VT_ARRAY | VT_VARIANT;
  row->parray = array;
  return S_OK;
}

}  // namespace

// ---- Finding the enclosure, the user's assignments and the privileges they grant.

HRESULT CKSObject::FindEnclosureItem(IKSInternalSection* section, IKSItem* item, ComPtr<IKSItem>& enclosure) {
  enclosure.Reset();
  ComPtr<CRoleBasedClassInfo> info;
  HRESULT hr = KsGetRoleBasedClassInfo(Error(), section, item, &info);
  if (FAILED(hr)) return hr;
  if (info && info->IsEnclosure()) {
    enclosure = item;
    return S_OK;
  }
  BStr name(kActiveEnclosure);
  VariantValue value;
  hr = item->GetAttribute(name, contextPath_.GetLevelCount(), PathIds(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, item);
  if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) return S_FALSE;
  if (value.Type() != VT_BSTR) return Error().Raise(E_UNEXPECTED);
  GUID id{};
  hr = section->IdFromString(value.Get().bstrVal, &id);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  hr = service->OpenItem(id, &enclosure);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

HRESULT CKSObject::UserNames(const OLECHAR* userName, IKSInternalSection* section, std::vector<BStr>* names) {
  if (!IsNamed(userName)) return KsGroupMembership::NamesOf(Error(), section, nullptr, nullptr, names);
  if (NamesCaller(userName, section)) return KsGroupMembership::NamesOf(Error(), section, nullptr, nullptr, names);
  // Another user: an account given without its domain is one of this computer's.
  std::u16string logon(userName);
  if (logon.find(u'\\') == std::u16string::npos) {
    OLECHAR computer[256] = {};
    DWORD size = 256;
    if (!GetComputerNameW(computer, &size)) return Error().Raise(HRESULT_FROM_WIN32(GetLastError()));
    logon = std::u16string(computer, size) + u"\\" + logon;
  }
  return KsGroupMembership::NamesOf(Error(), section, userName, logon.c_str(), names);
}

HRESULT CKSObject::AssignedRoles(IKSInternalSection* section, IKSItem* enclosure, const std::vector<BStr>* names,
                                 std::vector<GUID>* roles, std::vector<GUID>* assignments) {
  if (roles) roles->clear();
  if (assignments) assignments->clear();
  GUID link = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = enclosure->EnumChildren(&link, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, enclosure);
  ComPtr<IKSCompoundItemService> service;
  bool any = false;
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
    any = true;
    if (assignments) assignments->push_back(record.linkObjectId);
    if (!names) {
      if (roles) roles->push_back(record.childId);
      continue;
    }
    if (!service && FAILED(hr = GetItemService(section, &service))) return hr;
    ComPtr<IKSItem> assignment;
    hr = service->OpenItem(record.linkObjectId, &assignment);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    BStr path(kKsInternalNamePath);
    VariantValue name;
    hr = assignment->GetAttribute(path, contextPath_.GetLevelCount(), PathIds(), name.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, assignment.Get());
    if (name.Type() != VT_BSTR || !name.Get().bstrVal) continue;
    const std::u16string_view assigned(name.Get().bstrVal, SysStringLen(name.Get().bstrVal));
    const bool matches = std::any_of(names->begin(), names->end(),
                                     [&](const BStr& n) { return CvIEquals(n.View(), assigned); });
    if (matches && roles && std::find(roles->begin(), roles->end(), record.childId) == roles->end()) {
      roles->push_back(record.childId);
    }
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  return any ? S_OK : S_FALSE;
}

HRESULT CKSObject::PrivilegeRows(IKSInternalSection* section, const std::vector<GUID>& roles, VariantValue& rows) {
  rows.Clear();
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  std::vector<VariantValue> found;
  std::vector<std::u16string> keys;
  for (const GUID& roleId : roles) {
    ComPtr<IKSItem> role;
    hr = service->OpenItem(roleId, &role);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    GUID grant = kKsRoleGrantLink;
    ComPtr<IEnumKSLINK> links;
    hr = role->EnumChildren(&grant, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
    if (FAILED(hr)) return Error().TakeOver(hr, role.Get());
    BStr roleText;
    hr = section->IdToString(roleId, &roleText);
    if (FAILED(hr)) return Error().TakeOver(hr, section);
    KSLINK record{};
    ULONG got = 0;
    while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
      ComPtr<IKSItem> privilege;
      hr = service->OpenItem(record.childId, &privilege);
      if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
      BStr path(kKsInternalNamePath);
      VariantValue key;
      hr = privilege->GetAttribute(path, contextPath_.GetLevelCount(), PathIds(), key.Ptr());
      if (FAILED(hr)) return Error().TakeOver(hr, privilege.Get());
      if (key.Type() != VT_BSTR || !key.Get().bstrVal) continue;
      std::u16string text(key.Get().bstrVal, SysStringLen(key.Get().bstrVal));
      if (std::find(keys.begin(), keys.end(), text) != keys.end()) continue;
      BStr privilegeText;
      hr = section->IdToString(record.childId, &privilegeText);
      if (FAILED(hr)) return Error().TakeOver(hr, section);
      VariantValue row;
      hr = MakeRow(privilegeText.Get(), roleText.Get(), text.c_str(), row.Ptr());
      if (FAILED(hr)) return Error().Raise(hr);
      keys.push_back(std::move(text));
      found.push_back(std::move(row));
    }
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(found.size()));
  if (!array) return Error().Raise(E_OUTOFMEMORY);
  for (LONG i = 0; i < static_cast<LONG>(found.size()); ++i) {
    hr = SafeArrayPutElement(array, &i, found[static_cast<size_t>(i)].Ptr());
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
  }
  rows.Ptr()->vt = VT_ARRAY | VT_VARIANT;
  rows.Ptr()->parray = array;
  return S_OK;
}

HRESULT CKSObject::EnclosureStamp(IKSInternalSection* section, IKSItem* enclosure, std::vector<GUID>* stamp) {
  stamp->clear();
  GUID link = kKsEnclosureAssignmentLink;
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = enclosure->EnumChildren(&link, 1, 1, contextPath_.GetLevelCount(), PathIds(), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, enclosure);
  ComPtr<IKSCompoundItemService> service;
  // The internal name of item id as this object's path sees it: renaming an assignment (who it is given to) or a
  // privilege (the key checks ask for) in place changes no link, so the names are part of the stamp.
  const auto stampName = [&](REFGUID id) {
    HRESULT result = service ? S_OK : GetItemService(section, &service);
    if (FAILED(result)) return result;
    ComPtr<IKSItem> item;
    result = service->OpenItem(id, &item);
    if (FAILED(result)) return Error().TakeOver(result, service.Get());
    BStr path(kKsInternalNamePath);
    VariantValue name;
    result = item->GetAttribute(path, contextPath_.GetLevelCount(), PathIds(), name.Ptr());
    if (FAILED(result)) return Error().TakeOver(result, item.Get());
    const BSTR text = name.Type() == VT_BSTR ? name.Get().bstrVal : nullptr;
    KsPrivilegeCache::AppendName(stamp, text, text ? SysStringLen(text) : 0);
    return S_OK;
  };
  std::vector<GUID> roles;
  KSLINK record{};
  ULONG got = 0;
  while ((hr = links->Next(1, &record, &got)) == S_OK && got == 1) {
    stamp->push_back(record.linkObjectId);
    stamp->push_back(record.childId);
    if (FAILED(hr = stampName(record.linkObjectId))) return hr;
    if (std::find(roles.begin(), roles.end(), record.childId) == roles.end()) roles.push_back(record.childId);
  }
  if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
  if (stamp->empty()) return S_FALSE;
  if (!service && FAILED(hr = GetItemService(section, &service))) return hr;
  for (const GUID& roleId : roles) {
    ComPtr<IKSItem> role;
    hr = service->OpenItem(roleId, &role);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    GUID grant = kKsRoleGrantLink;
    ComPtr<IEnumKSLINK> grants;
    hr = role->EnumChildren(&grant, 1, 1, contextPath_.GetLevelCount(), PathIds(), &grants);
    if (FAILED(hr)) return Error().TakeOver(hr, role.Get());
    stamp->push_back(GUID{});  // separates the roles' grants from each other and from the links
    stamp->push_back(roleId);
    std::vector<GUID> granted;
    while ((hr = grants->Next(1, &record, &got)) == S_OK && got == 1) granted.push_back(record.childId);
    if (FAILED(hr)) return Error().TakeOver(hr, grants.Get());
    for (const GUID& privilege : granted) {
      stamp->push_back(privilege);
      if (FAILED(hr = stampName(privilege))) return hr;
    }
  }
  return S_OK;
}

HRESULT CKSObject::EvaluatePrivilegeRows(IKSInternalSection* section, IKSItem* enclosure,
                                         const std::vector<BStr>& names, VariantValue& list) {
  std::vector<GUID> roles;
  HRESULT hr = AssignedRoles(section, enclosure, &names, &roles, nullptr);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    list.Ptr()->vt = VT_NULL;  // an enclosure nobody was assigned in restricts nothing
    return S_OK;
  }
  return PrivilegeRows(section, roles, list);
}

HRESULT CKSObject::ComputePrivilegeList(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                                        VariantValue& list) {
  list.Clear();
  const uint64_t generation = KsPrivilegeCache::Generation();
  ComPtr<IKSItem> enclosure;
  HRESULT hr = FindEnclosureItem(section, item, enclosure);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    list.Ptr()->vt = VT_NULL;  // no enclosure: nothing restricts the object
    return S_OK;
  }
  std::vector<BStr> names;
  hr = UserNames(userName, section, &names);
  if (FAILED(hr)) return hr;
  std::vector<GUID> stamp;
  hr = EnclosureStamp(section, enclosure.Get(), &stamp);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) {
    list.Ptr()->vt = VT_NULL;  // an enclosure nobody was assigned in restricts nothing
    return S_OK;
  }
  std::u16string vault;
  GUID enclosureId{};
  if (FAILED(hr = VaultKey(section, &vault))) return hr;
  if (FAILED(hr = enclosure->GetID(&enclosureId))) return Error().TakeOver(hr, enclosure.Get());
  std::vector<std::u16string_view> nameViews;
  for (const BStr& name : names) nameViews.push_back(name.View());
  const KsPrivilegeCache::Key key = KsPrivilegeCache::MakeKey(vault, enclosureId, nameViews);
  if (KsPrivilegeCache::Find(key, stamp, std::addressof(list))) return S_OK;
  hr = EvaluatePrivilegeRows(section, enclosure.Get(), names, list);
  if (FAILED(hr)) return hr;
  KsPrivilegeCache::Store(key, std::move(stamp), list.Get(), generation);
  return S_OK;
}

HRESULT CKSObject::VaultKey(IKSInternalSection* section, std::u16string* key) {
  BStr name;
  HRESULT hr = section->get_FullName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  // A store made again under the same name starts its IDs afresh: its own ID keeps it apart from the old one.
  SHORT number = 0;
  BYTE store[6] = {};
  hr = section->GetIdPrefix(&number, store);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  *key = std::u16string(name.View()) + u'\n';
  for (BYTE b : store) {
    *key += kHex[b >> 4];
    *key += kHex[b & 15];
  }
  return S_OK;
}

void CKSObject::ForgetSharedPrivileges() {
  std::u16string vault;
  if (!GetSection() || FAILED(VaultKey(GetSection(), &vault))) {
    Error().ClearErrorInfo();
    KsPrivilegeCache::Clear();  // the vault is unknown: forget every vault's lists rather than keep stale ones
    return;
  }
  KsPrivilegeCache::Forget(vault);
}

HRESULT CKSObject::IsInPrivilegeList(const VariantValue& list, const KsPrivilegeIndex* index,
                                     const OLECHAR* privilege, VARIANT_BOOL* granted) {
  if (list.Type() == VT_NULL) {
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  const HRESULT hr = KsIsPrivilegeInList(Error(), index, list.Get(), privilege);
  if (FAILED(hr)) return hr;
  *granted = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool CKSObject::RoleBasedChecksApply() const {
  return security_ && !security_->IsPrivileged() && security_->IsRoleBased();
}

HRESULT CKSObject::CheckUserPrivilege(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                                      const OLECHAR* privilege, VARIANT_BOOL* granted, bool direct) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!IsNamed(privilege)) return Error().Raise(E_INVALIDARG);
  if (!section) return Error().Raise(E_UNEXPECTED);
  if (!RoleBasedChecksApply()) {
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  if (!item) item = EffectiveItem();
  if (!item) return Error().Raise(KSOM_E_OBJECTNOTLOADED);
  if (direct || IsNamed(userName)) {
    VariantValue list;
    HRESULT hr = ComputePrivilegeList(userName, section, item, list);
    if (FAILED(hr)) return hr;
    if (list.Type() == VT_NULL) return RolelessPrivilege(userName, section, item, privilege, granted);
    return IsInPrivilegeList(list, nullptr, privilege, granted);
  }
  if (privilegeList_.Type() == VT_EMPTY) {
    VariantValue list;
    HRESULT hr = ComputePrivilegeList(nullptr, section, item, list);
    if (FAILED(hr)) return hr;
    auto index = std::make_unique<KsPrivilegeIndex>();
    hr = KsPrivilegeIndex::Build(list.Get(), index.get());
    if (FAILED(hr)) return Error().Raise(hr);
    privilegeList_ = std::move(list);
    privilegeIndex_ = std::move(index);
  }
  if (privilegeList_.Type() == VT_NULL) return RolelessPrivilege(nullptr, section, item, privilege, granted);
  return IsInPrivilegeList(privilegeList_, privilegeIndex_.get(), privilege, granted);
}

// Roles grant privileges; an account that holds none where the object is gets no privilege for want of a role,
// only what the object's descriptor gives it: the caller through its rights here (narrowed to the descriptors at
// binding), another user through what the descriptor gives that user's account. Never every privilege.
HRESULT CKSObject::RolelessPrivilege(const OLECHAR* userName, IKSInternalSection* section, IKSItem* item,
                                     const OLECHAR* privilege, VARIANT_BOOL* granted) {
  const DWORD right = KsRightOfPrivilege(privilege);
  if (!IsNamed(userName) || NamesCaller(userName, section)) {
    *granted = access_.Allows(right) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  DWORD rights = 0;
  const HRESULT hr = security_->GetAccountDescriptorRights(userName, section, item, &rights);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  *granted = (rights & right) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

bool CKSObject::NamesCaller(const OLECHAR* userName, IKSInternalSection* section) {
  BStr caller;
  const bool same = SUCCEEDED(section->get_User(&caller)) && caller.Get() && CvIEquals(caller.View(), userName);
  Error().ClearErrorInfo();
  return same;
}

void CKSObject::ForgetPrivilegeList() {
  privilegeList_.Clear();
  privilegeIndex_.reset();
}

// ---- The interface operations.

HRESULT CKSObject::RefuseDocumentPrivilege(const OLECHAR* privilege) {
  if (qualifiedCheck_ || !KsFindDocumentTypePrivilege(privilege)) return S_OK;
  VARIANT_BOOL on = VARIANT_FALSE;
  HRESULT hr = KsSectionUsesDocumentTypeSecurity(Error(), GetSection(), &on);
  if (FAILED(hr)) return hr;
  return on != VARIANT_FALSE ? Error().Raise(KSOM_E_DOCTYPESECURITYON) : S_OK;
}

HRESULT CKSObject::HasPrivilegeEx(BSTR userName, BSTR privilege, VARIANT_BOOL* granted) {
  if (!granted) return Error().Raise(E_POINTER);
  *granted = VARIANT_FALSE;
  if (!IsNamed(privilege)) return Error().Raise(E_INVALIDARG);
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!RoleBasedChecksApply()) {
    *granted = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT hr = RefuseDocumentPrivilege(privilege);
  if (FAILED(hr)) return hr;
  return CheckUserPrivilege(userName, GetSection(), nullptr, privilege, granted, false);
}

HRESULT CKSObject::GetUserPrivileges(BSTR userName, BSTR role, VARIANT_BOOL* inRole) {
  if (!inRole) return Error().Raise(E_POINTER);
  *inRole = VARIANT_FALSE;
  if (!IsNamed(role)) return Error().Raise(E_INVALIDARG);
  if (isHybridPart_ && mainObject_) {
    ComPtr<IKSRoleBasedSecuredObject> main;
    HRESULT hr = Error().Ask(mainObject_.Get(), IID_IKSRoleBasedSecuredObject, &main);
    if (FAILED(hr)) return hr;
    hr = main->GetUserPrivileges(userName, role, inRole);
    return FAILED(hr) ? Error().TakeOver(hr, main.Get()) : hr;
  }
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  // A privileged caller holds every role for itself, never on behalf of another user.
  if (!security_ || !security_->IsRoleBased() || (security_->IsPrivileged() && !IsNamed(userName))) {
    *inRole = VARIANT_TRUE;
    return S_OK;
  }
  ComPtr<IKSItem> enclosure;
  hr = FindEnclosureItem(GetSection(), EffectiveItem(), enclosure);
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE) return S_FALSE;  // no enclosure: no role is given anywhere
  std::vector<BStr> names;
  hr = UserNames(userName, GetSection(), &names);
  if (FAILED(hr)) return hr;
  std::vector<GUID> roles;
  hr = AssignedRoles(GetSection(), enclosure.Get(), &names, &roles, nullptr);
  if (FAILED(hr)) return hr;
  if (roles.empty()) return S_FALSE;
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(GetSection(), &service);
  if (FAILED(hr)) return hr;
  const std::u16string_view wanted(role, SysStringLen(role));
  for (const GUID& id : roles) {
    ComPtr<IKSItem> item;
    hr = service->OpenItem(id, &item);
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
    BStr path(kKsInternalNamePath);
    VariantValue name;
    hr = item->GetAttribute(path, contextPath_.GetLevelCount(), PathIds(), name.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
    if (name.Type() == VT_BSTR && name.Get().bstrVal &&
        CvIEquals(std::u16string_view(name.Get().bstrVal, SysStringLen(name.Get().bstrVal)), wanted)) {
      *inRole = VARIANT_TRUE;
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT CKSObject::HasPrivilegeForClass(IDispatch** privileges) {
  if (!privileges) return Error().Raise(E_POINTER);
  *privileges = nullptr;
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  if (!security_ || !security_->IsRoleBased()) return S_FALSE;
  VariantValue list;
  hr = ComputePrivilegeList(nullptr, GetSection(), EffectiveItem(), list);
  if (FAILED(hr)) return hr;
  if (list.Type() == VT_NULL) return S_FALSE;
  ComPtr<CKSCollection> collection;
  collection.Attach(new CKSCollection(nullptr));
  SAFEARRAY* rows = list.Get().parray;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(rows, 1, &lower);
  SafeArrayGetUBound(rows, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue row;
    hr = SafeArrayGetElement(rows, &i, row.Ptr());
    if (FAILED(hr)) return Error().Raise(hr);
    LONG first = 0, third = 2;
    VariantValue idText, key;
    SafeArrayGetElement(row.Get().parray, &first, idText.Ptr());
    SafeArrayGetElement(row.Get().parray, &third, key.Ptr());
    GUID id{};
    hr = GetSection()->IdFromString(idText.Get().bstrVal, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> object;
    hr = GetSection()->OpenObject(id, &object);
    if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IDispatch> typed;
    hr = object->GetTypedObject(&typed);
    if (SUCCEEDED(hr) && !typed) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
    hr = collection->Add(key.Get().bstrVal, typed.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCollection*>(collection.Get()));
  }
  return static_cast<IKSCollection*>(collection.Get())->QueryInterface(IID_IDispatch,
                                                                        reinterpret_cast<void**>(privileges));
}

HRESULT CKSObject::GetRoleBasedInfo(IKSInternalSection* section, IKSItem* enclosureItem, IUnknown** privilegeItems) {
  if (!privilegeItems) return Error().Raise(E_POINTER);
  *privilegeItems = nullptr;
  if (!section) return Error().Raise(E_UNEXPECTED);
  if (!enclosureItem) return Error().Raise(E_INVALIDARG);
  std::vector<BStr> names;
  HRESULT hr = UserNames(nullptr, section, &names);
  if (FAILED(hr)) return hr;
  std::vector<GUID> roles;
  hr = AssignedRoles(section, enclosureItem, &names, &roles, nullptr);
  if (FAILED(hr)) return hr;
  if (roles.empty()) return S_FALSE;
  VariantValue rows;
  hr = PrivilegeRows(section, roles, rows);
  if (FAILED(hr)) return hr;
  // The privilege items as an engine set of their IDs.
  std::vector<GUID> ids;
  SAFEARRAY* array = rows.Get().parray;
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; i <= upper; ++i) {
    VariantValue row, idText;
    LONG first = 0;
    SafeArrayGetElement(array, &i, row.Ptr());
    SafeArrayGetElement(row.Get().parray, &first, idText.Ptr());
    GUID id{};
    hr = section->IdFromString(idText.Get().bstrVal, &id);
    if (FAILED(hr)) return Error().TakeOver(hr, section);
    ids.push_back(id);
  }
  ComPtr<IKSCompoundItemService> service;
  hr = GetItemService(section, &service);
  if (FAILED(hr)) return hr;
  hr = service->CreateItemSet(static_cast<LONG>(ids.size()), ids.data(), privilegeItems);
  return FAILED(hr) ? Error().TakeOver(hr, service.Get()) : S_OK;
}

// ---- Refreshing the caller's access.

HRESULT CKSObject::RefreshAccess() {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  ForgetPrivilegeList();
  if (!security_) {
    access_.GrantAll();
    return S_OK;
  }
  DWORD rights = 0;
  hr = security_->GetEffectiveAccess(KS_SECURITY_OWN, kKsOwnDescriptorKey, section, EffectiveItem(), &rights);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IDispatch*>(security_.Get()));
  const LONG effective = static_cast<LONG>(rights);
  hr = access_.Narrow(effective, CallerObjectNarrows());
  // A mask without view and edit is still the caller's mask: the view check below reports the refusal.
  (void)hr;
  ForgetStateFlags();
  return CheckRoleBasedAccess(section, EffectiveItem());
}
