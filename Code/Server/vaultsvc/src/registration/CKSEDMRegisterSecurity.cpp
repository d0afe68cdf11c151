// Storages, privileges and enclosure settings of the registration, and the vault-wide privilege lists.
#include "registration/CKSEDMRegister.h"
#include "KsModelIds.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <string_view>

namespace edm {

namespace {

// The display name of the privilege that becomes the role-change privilege of the vault.
constexpr std::u16string_view kAssignRoles = u"Assign Roles";

// The flag word of a descriptor of a class table, a storage or a vault-wide list.
LONG FlagsOf(const KsPrivilegeDescriptor& descriptor) {
  return kKsPrivilegeReuse | kKsPrivilegeChangeRoles | (descriptor.toAllRoles ? kKsPrivilegeGrantToAll : 0);
}

VariantValue DispatchItem(IUnknown* object) {
  VariantValue item;
  if (object && SUCCEEDED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&item.Ptr()->pdispVal)))) {
    item.Ptr()->vt = VT_DISPATCH;
  }
  return item;
}

}  // namespace

HRESULT CKSEDMRegister::WriteClassSecurity(IKSClass* cls, const KsClassSecurity& security) {
  HRESULT hr = RegisterClassPrivileges(cls, security.privileges, security.privilegeCount);
  if (SUCCEEDED(hr) && security.enclosure) hr = WriteEnclosure(cls, *security.enclosure);
  return hr;
}

// The vault root's privileges go on the class of the meta store's own object.
HRESULT CKSEDMRegister::RegisterVaultRootPrivileges() {
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(metaStore_.Get(), IID_IPersistKSObject, &persist);
  ComPtr<IUnknown> bound;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->GetPersistentObject(&bound), persist.Get());
  ComPtr<IKSExtendedObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(bound.Get(), IID_IKSExtendedObject, &object);
  GUID classId{};
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(object->GetClassID(&classId, 0, 0), object.Get());
  ComPtr<IKSObject> classObject;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(section_->OpenObject(classId, &classObject), section_.Get());
  ComPtr<IDispatch> cls;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(classObject->GetTypedObject(&cls), classObject.Get());
  if (FAILED(hr)) return hr;
  return RegisterClassPrivileges(cls.Get(), kKsVaultRootPrivileges, kKsVaultRootPrivilegeCount);
}

// Each storage found or made with its element type; display name, flag and option written; then its privileges.
HRESULT CKSEDMRegister::AddStorages(IKSClass* cls, const KsStorageSpec* storages, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const KsStorageSpec& spec = storages[i];
    ComPtr<IDispatch> found;
    HRESULT hr = cls->GetStorage(BStr(spec.name), &found);
    if (hr == KSOM_E_KSSTORAGENOTFOUND) {
      Error().ClearErrorInfo();
      hr = cls->AddStorage(BStr(spec.name), spec.elementType, &found);
    }
    if (FAILED(hr)) return Error().TakeOver(hr, cls);
    ComPtr<IKSStorage> storage;
    hr = Error().Ask(found.Get(), IID_IKSStorage, &storage);
    if (FAILED(hr)) return hr;
    hr = storage->put_DisplayName(BStr(spec.displayName));
    if (SUCCEEDED(hr)) hr = storage->put_Flags(spec.flag);
    if (SUCCEEDED(hr)) hr = storage->put_InheritanceStyle(spec.option);
    if (FAILED(hr)) return Error().TakeOver(hr, storage.Get());
    hr = RegisterStoragePrivileges(storage.Get(), spec);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CKSEDMRegister::RegisterStoragePrivileges(IDispatch* storage, const KsStorageSpec& spec) {
  if (!spec.edit.key && !spec.view.key) return S_OK;
  ComPtr<IKSRoleBasedSecuredStorage> secured;
  HRESULT hr = Error().Ask(storage, IID_IKSRoleBasedSecuredStorage, &secured);
  if (FAILED(hr)) return hr;
  if (spec.edit.key) {
    ComPtr<IKSPrivilege> edit;
    hr = EnsurePrivilege(spec.edit, FlagsOf(spec.edit), &edit);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(secured->putref_EditPrivilege(edit.Get()), secured.Get());
    if (FAILED(hr)) return hr;
  }
  if (spec.view.key) {
    ComPtr<IKSPrivilege> view;
    hr = EnsurePrivilege(spec.view, FlagsOf(spec.view), &view);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(secured->putref_ViewPrivilege(view.Get()), secured.Get());
  }
  return hr;
}

// Every slot of the table gets its privilege, made or found; the first failure ends the table.
HRESULT CKSEDMRegister::RegisterClassPrivileges(IUnknown* cls, const KsClassPrivilege* table, size_t count) {
  if (!count) return S_OK;
  ComPtr<IKSExtendedRoleBasedSecuredClass2> secured;
  HRESULT hr = Error().Ask(cls, IID_IKSExtendedRoleBasedSecuredClass2, &secured);
  for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    ComPtr<IKSPrivilege> privilege;
    hr = EnsurePrivilege(table[i].privilege, FlagsOf(table[i].privilege), &privilege);
    if (SUCCEEDED(hr)) hr = AssignSlot(secured.Get(), table[i].slot, privilege.Get());
  }
  return hr;
}

HRESULT CKSEDMRegister::AssignSlot(IKSExtendedRoleBasedSecuredClass2* secured, KsClassPrivilegeSlot slot,
                                   IDispatch* privilege) {
  HRESULT hr = S_OK;
  switch (slot) {
    case kKsSlotRename: {
      ComPtr<IKSPropertySet> common;
      hr = Error().TakeOverFailure(metaStore_->GetPropertySet(BStr(u"CommonPropertySet"), &common), metaStore_.Get());
      ComPtr<DKSPropertyDef2> displayName;
      if (SUCCEEDED(hr))
        hr = Error().TakeOverFailure(common->GetPropertyDef(BStr(u"_DISPLAYNAME"), &displayName), common.Get());
      if (FAILED(hr)) return hr;
      hr = secured->put_CanChangeProperty(displayName.Get(), privilege);
      break;
    }
    case kKsSlotCreate: hr = secured->put_CanCreate(privilege); break;
    case kKsSlotDelete: hr = secured->put_CanDelete(privilege); break;
    case kKsSlotCreateWC: hr = secured->put_CanCreateWC(privilege); break;
    case kKsSlotSubmitWC: hr = secured->put_CanSubmitWC(privilege); break;
    case kKsSlotRevokeWC: hr = secured->put_CanRevokeWC(privilege); break;
    case kKsSlotAssignWA: hr = secured->put_CanAssignWA(privilege); break;
    case kKsSlotReleaseWA: hr = secured->put_CanReleaseWA(privilege); break;
    case kKsSlotRevokeWA: hr = secured->put_CanRevokeWA(privilege); break;
    case kKsSlotCreateOtherWC: hr = secured->put_CanCreateOtherWC(privilege); break;
    case kKsSlotSubmitOtherWC: hr = secured->put_CanSubmitOtherWC(privilege); break;
    case kKsSlotRevokeOtherWC: hr = secured->put_CanRevokeOtherWC(privilege); break;
    case kKsSlotView: hr = secured->put_CanView(privilege); break;
    case kKsSlotEdit: hr = secured->put_CanEdit(privilege); break;
    case kKsSlotListContent: hr = secured->put_CanListContent(privilege); break;
    case kKsSlotCount: return Error().Raise(E_UNEXPECTED);
  }
  return Error().TakeOverFailure(hr, secured);
}

// "_ISENCLOSURE" first where given, then the link role as the section's text of the link class, then
// "_OBJHASADDSECURITY".
HRESULT CKSEDMRegister::WriteEnclosure(IKSClass* cls, const KsEnclosureSpec& enclosure) {
  ComPtr<IKSExtendedRoleBasedSecuredClass2> secured;
  HRESULT hr = Error().Ask(cls, IID_IKSExtendedRoleBasedSecuredClass2, &secured);
  if (FAILED(hr)) return hr;
  if (enclosure.isEnclosure >= 0) {
    hr = secured->put_IsEnclosure(enclosure.isEnclosure ? VARIANT_TRUE : VARIANT_FALSE);
    if (FAILED(hr)) return Error().TakeOver(hr, secured.Get());
  }
  if (enclosure.linkRole) {
    BStr role;
    hr = section_->GuidToString(*enclosure.linkRole, &role);
    if (FAILED(hr)) return Error().TakeOver(hr, section_.Get());
    hr = Error().TakeOverFailure(secured->put_EnclosureLinkRole(role), secured.Get());
    if (FAILED(hr)) return hr;
  }
  if (enclosure.hasAdditionalSecurity) {
    hr = Error().TakeOverFailure(secured->put_ObjectHasAdditionalSecurity(VARIANT_TRUE), secured.Get());
  }
  return hr;
}

// The privilege of the descriptor's key: an existing one is reused as it is (never granted again); a new one is
// described, granted to every user role when the flags say so, and may become the role-change privilege.
HRESULT CKSEDMRegister::EnsurePrivilege(const KsPrivilegeDescriptor& descriptor, LONG flags, IKSPrivilege** privilege) {
  HRESULT hr = E_FAIL;
  if (flags & kKsPrivilegeReuse) {
    hr = security_->GetPrivilege(BStr(descriptor.key), privilege);
    if (SUCCEEDED(hr) && *privilege) return S_OK;
    if (hr != KSOM_E_PRIVILEGENOTFOUND && FAILED(hr)) return Error().TakeOver(hr, security_.Get());
    Error().ClearErrorInfo();
  }
  hr = security_->CreatePrivilege(BStr(descriptor.key), BStr(descriptor.displayName), privilege);
  if (SUCCEEDED(hr) && !*privilege) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, security_.Get());
  hr = DescribePrivilege(*privilege, descriptor);
  if (SUCCEEDED(hr) && (flags & kKsPrivilegeGrantToAll)) hr = GrantToAllRoles(*privilege);
  if (SUCCEEDED(hr) && (flags & kKsPrivilegeChangeRoles) && kAssignRoles == descriptor.displayName) {
    hr = Error().TakeOverFailure(security_->putref_ChangePrivilege(*privilege), security_.Get());
  }
  return hr;
}

HRESULT CKSEDMRegister::DescribePrivilege(IKSPrivilege* privilege, const KsPrivilegeDescriptor& descriptor) {
  ComPtr<IKSPrivilege2> described;
  HRESULT hr = Error().Ask(privilege, IID_IKSPrivilege2, &described);
  if (FAILED(hr)) return hr;
  hr = described->put_Category(BStr(descriptor.category));
  if (SUCCEEDED(hr)) hr = described->put_Group(descriptor.group);
  if (SUCCEEDED(hr)) hr = described->put_Number(descriptor.bit);
  if (SUCCEEDED(hr)) hr = described->put_DocumentTypeAware(descriptor.documentTypeSecurity);
  return Error().TakeOverFailure(hr, described.Get());
}

HRESULT CKSEDMRegister::GrantToAllRoles(IKSPrivilege* privilege) {
  return ForEachRole([&](IKSTableViewCollection* privileges) { return AddToRole(privileges, privilege); });
}

// visit is called with the privileges of every user role of the vault, in order; the first failure ends the walk.
HRESULT CKSEDMRegister::ForEachRole(const std::function<HRESULT(IKSTableViewCollection* privileges)>& visit) {
  ComPtr<IDispatch> view;
  HRESULT hr = Error().TakeOverFailure(security_->get_UserRoles(&view), security_.Get());
  ComPtr<IKSTableViewCollectionBase> roles;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollectionBase, &roles);
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(roles->get_Count(&count), roles.Get());
  for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {  // rows count from 0
    VariantValue item;
    hr = Error().TakeOverFailure(roles->Item(VariantValue(index).Get(), item.Ptr()), roles.Get());
    ComPtr<IKSUserRole> role;
    if (SUCCEEDED(hr)) {
      hr = item.Type() == VT_DISPATCH && item.Get().pdispVal ? Error().Ask(item.Get().pdispVal, IID_IKSUserRole, &role)
                                                              : Error().Raise(E_POINTER);
    }
    ComPtr<IDispatch> held;
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(role->get_Privileges(&held), role.Get());
    ComPtr<IKSTableViewCollection> privileges;
    if (SUCCEEDED(hr)) hr = Error().Ask(held.Get(), IID_IKSTableViewCollection, &privileges);
    if (SUCCEEDED(hr)) hr = visit(privileges.Get());
  }
  return hr;
}

// A privilege the role holds already is left as it is (the view answers S_FALSE).
HRESULT CKSEDMRegister::AddToRole(IKSTableViewCollection* privileges, IKSPrivilege* privilege) {
  VariantValue none;
  const HRESULT hr = privileges->Add(DispatchItem(privilege).Get(), none.Get(), none.Get(), none.Get());
  if (SUCCEEDED(hr)) return S_OK;
  Error().TakeOver(hr, privileges);
  return Error().Raise(KSOM_E_ADDINGNOTALLOWED, 1);
}

HRESULT CKSEDMRegister::RegisterPrivilegeList(const KsPrivilegeDescriptor* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ComPtr<IKSPrivilege> privilege;
    HRESULT hr = EnsurePrivilege(list[i], FlagsOf(list[i]), &privilege);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The meta store's collection of the privileges document types can grant gets each listed privilege that exists
// and is not in it yet.
HRESULT CKSEDMRegister::RegisterDocumentTypePrivilegeSet() {
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = Error().Ask(metaStore_.Get(), IID_IPersistKSObject, &persist);
  ComPtr<IUnknown> bound;
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->GetPersistentObject(&bound), persist.Get());
  ComPtr<IKSExtendedObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(bound.Get(), IID_IKSExtendedObject, &object);
  ComPtr<IUnknown> view;
  if (SUCCEEDED(hr)) {
    hr = object->GetChildrenTable(kKsDocumentTypePrivilegesLink, GUID_NULL, IID_IKSPrivilege, 0, nullptr, 0, &view);
    Error().TakeOverFailure(hr, object.Get());
  }
  ComPtr<IKSTableViewCollection> granted;
  if (SUCCEEDED(hr)) hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, &granted);
  for (size_t i = 0; SUCCEEDED(hr) && i < kKsDocumentTypePrivilegeKeyCount; ++i) {
    ComPtr<IKSPrivilege> privilege;
    hr = security_->GetPrivilege(BStr(kKsDocumentTypePrivilegeKeys[i]), &privilege);
    if (hr == KSOM_E_PRIVILEGENOTFOUND || (SUCCEEDED(hr) && !privilege)) {
      Error().ClearErrorInfo();
      hr = S_OK;
      continue;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, security_.Get());
    VariantValue none;
    hr = granted->Add(DispatchItem(privilege.Get()).Get(), VariantValue(kKsDocumentTypePrivilegeKeys[i]).Get(),
                      none.Get(), none.Get());
    if (hr == KSOM_E_ADDINGNOTALLOWED || hr == KSOM_E_CANNOTADDRELATION) {
      Error().ClearErrorInfo();  // in the collection already
      hr = S_OK;
    }
    if (FAILED(hr)) Error().TakeOver(hr, granted.Get());
  }
  return hr;
}

}  // namespace edm
