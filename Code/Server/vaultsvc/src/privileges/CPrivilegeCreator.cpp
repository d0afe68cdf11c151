#include "privileges/CPrivilegeCreator.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsSectionUpdates.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomCore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomTableView.h>

#include <string_view>

namespace edm {

namespace {

// The display name of the privilege that becomes the role-change privilege.
constexpr std::u16string_view kAssignRoles = u"Assign Roles";
// A privilege created here is protected against removal by clients.
constexpr LONG kProtected = 1;
// Internal flags of the definition while an object's privileges are removed: protected privileges may go, and its
// view lists every privilege.
constexpr LONG kRemovalFlags = 1 | 2;

}  // namespace

HRESULT CPrivilegeCreator::Create(CKSEDMBase* owner, IUnknown* section, std::unique_ptr<CPrivilegeCreator>* out) {
  if (!out) return owner->Error().Raise(E_POINTER);
  out->reset();
  if (!section) return owner->Error().Raise(E_INVALIDARG);
  std::unique_ptr<CPrivilegeCreator> made(new CPrivilegeCreator(owner));
  CKSError& error = owner->Error();
  HRESULT hr = error.Ask(section, IID_IKSSection, made->section_.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(made->section_->get_MetaStore(&made->metaStore_), made->section_.Get());
  if (SUCCEEDED(hr) && !made->metaStore_) hr = error.Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr)) {
    hr = error.Ask(made->metaStore_.Get(), IID_IKSRoleBasedSecurityDefinition,
                   made->definition_.ReleaseAndGetAddressOf());
  }
  if (FAILED(hr)) return hr;
  *out = std::move(made);
  return S_OK;
}

HRESULT CPrivilegeCreator::QualifiedKey(const OLECHAR* descriptorKey, IUnknown* object, BSTR* key) {
  return owner_->JoinWithInternalName(descriptorKey, object, key);
}

HRESULT CPrivilegeCreator::Abort(HRESULT hr) {
  section_->Abort();
  return hr;
}

HRESULT CPrivilegeCreator::CreatePrivilege(const KsPrivilegeDescriptor& descriptor, IUnknown* object,
                                           const OLECHAR* category, LONG options, IKSPrivilege** out) {
  if (out) *out = nullptr;
  CKSError& error = owner_->Error();
  if (!descriptor.key) return error.Raise(E_INVALIDARG);
  BStr key;
  HRESULT hr = object ? QualifiedKey(descriptor.key, object, &key) : S_OK;
  if (FAILED(hr)) return hr;
  if (!object && !(key = BStr(descriptor.key)).Get()) return error.Raise(E_OUTOFMEMORY);
  const BStr displayName(descriptor.displayName);
  ComPtr<IKSPrivilege> privilege;
  bool created = false;
  hr = FindOrCreate(key.Get(), displayName.Get(), options, &privilege, &created);
  if (FAILED(hr)) return hr;
  // From here on the vault holds the privilege: a failure must not leave it half described.
  ComPtr<IKSPrivilege2> described;
  hr = error.Ask(privilege.Get(), IID_IKSPrivilege2, described.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = Describe(described.Get(), descriptor, category);
  if (SUCCEEDED(hr) && object) hr = Associate(described.Get(), object, created);
  if (SUCCEEDED(hr) && created && (options & kGrantToAll)) hr = GrantToAllRoles(privilege.Get());
  if (SUCCEEDED(hr) && (options & kChangePrivilege) && kAssignRoles == descriptor.displayName) {
    hr = error.TakeOverFailure(definition_->putref_ChangePrivilege(privilege.Get()), definition_.Get());
  }
  if (FAILED(hr)) return Abort(hr);
  if (out) *out = privilege.Detach();
  return S_OK;
}

HRESULT CPrivilegeCreator::FindOrCreate(BSTR key, BSTR displayName, LONG options, IKSPrivilege** privilege,
                                        bool* created) {
  CKSError& error = owner_->Error();
  *created = false;
  if (options & kReuse) {
    HRESULT hr = definition_->GetPrivilege(key, privilege);
    if (SUCCEEDED(hr) && *privilege) return S_OK;
    if (FAILED(hr) && hr != KSOM_E_PRIVILEGENOTFOUND) return error.TakeOver(hr, definition_.Get());
    error.ClearErrorInfo();
  }
  HRESULT hr = definition_->CreatePrivilege(key, displayName, privilege);
  if (SUCCEEDED(hr) && !*privilege) hr = error.Raise(E_UNEXPECTED);
  if (FAILED(hr)) return error.TakeOver(hr, definition_.Get());
  *created = true;
  return S_OK;
}

// The category first, then the display name, so that a reused privilege shows the descriptor's current texts.
HRESULT CPrivilegeCreator::Describe(IKSPrivilege2* privilege, const KsPrivilegeDescriptor& descriptor,
                                    const OLECHAR* category) {
  HRESULT hr = privilege->put_Category(BStr(category ? category : descriptor.category));
  if (SUCCEEDED(hr)) hr = privilege->put_DisplayName(BStr(descriptor.displayName));
  if (SUCCEEDED(hr)) hr = privilege->put_ProtectionMode(kProtected);
  if (SUCCEEDED(hr)) hr = privilege->put_Group(descriptor.group);
  if (SUCCEEDED(hr)) hr = privilege->put_Number(descriptor.bit);
  if (SUCCEEDED(hr)) hr = privilege->put_DocumentTypeAware(descriptor.documentTypeSecurity);
  return owner_->Error().TakeOverFailure(hr, privilege);
}

// A reused privilege keeps its association when it already names the object.
HRESULT CPrivilegeCreator::Associate(IKSPrivilege2* privilege, IUnknown* object, bool created) {
  CKSError& error = owner_->Error();
  ComPtr<IKSObject> target;
  HRESULT hr = error.Ask(object, IID_IKSObject, target.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (!created) {
    ComPtr<IDispatch> associated;
    hr = privilege->get_AssociatedObject(&associated);
    if (FAILED(hr)) return error.TakeOver(hr, privilege);
    if (associated) {
      ComPtr<IKSObject> current;
      hr = KsGetPersistentObjectInterface(owner_, associated.Get(), current.ReleaseAndGetAddressOf());
      if (FAILED(hr)) return hr;
      GUID currentId{}, targetId{};
      hr = current->GetID(&currentId);
      if (SUCCEEDED(hr)) hr = target->GetID(&targetId);
      if (FAILED(hr)) return error.TakeOver(hr, current.Get());
      if (currentId == targetId) return S_OK;
    }
  }
  ComPtr<IDispatch> dispatch;
  hr = error.Ask(object, IID_IDispatch, dispatch.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(privilege->putref_AssociatedObject(dispatch.Get()), privilege);
  return hr;
}

// Roles count from 0: the first role is granted like every other.
HRESULT CPrivilegeCreator::GrantToAllRoles(IKSPrivilege* privilege) {
  CKSError& error = owner_->Error();
  if (!privilege) return error.Raise(E_INVALIDARG);
  VariantValue item;
  HRESULT hr = error.Ask(privilege, IID_IDispatch, &item.Ptr()->pdispVal);
  if (FAILED(hr)) return hr;
  item.Ptr()->vt = VT_DISPATCH;
  ComPtr<IDispatch> view;
  hr = error.TakeOverFailure(definition_->get_UserRoles(&view), definition_.Get());
  ComPtr<IKSTableViewCollectionBase> roles;
  if (SUCCEEDED(hr)) hr = error.Ask(view.Get(), IID_IKSTableViewCollectionBase, roles.ReleaseAndGetAddressOf());
  LONG count = 0;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(roles->get_Count(&count), roles.Get());
  for (LONG index = 0; SUCCEEDED(hr) && index < count; ++index) {
    VariantValue entry;
    hr = error.TakeOverFailure(roles->Item(VariantValue(index).Get(), entry.Ptr()), roles.Get());
    if (SUCCEEDED(hr) && (entry.Type() != VT_DISPATCH || !entry.Get().pdispVal)) hr = error.Raise(E_UNEXPECTED);
    ComPtr<IKSUserRole> role;
    if (SUCCEEDED(hr)) hr = error.Ask(entry.Get().pdispVal, IID_IKSUserRole, role.ReleaseAndGetAddressOf());
    ComPtr<IDispatch> held;
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(role->get_Privileges(&held), role.Get());
    ComPtr<IKSTableViewCollection> privileges;
    if (SUCCEEDED(hr)) hr = error.Ask(held.Get(), IID_IKSTableViewCollection, privileges.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) {
      VariantValue none;
      hr = privileges->Add(item.Get(), none.Get(), none.Get(), none.Get());
      if (hr == KSOM_E_CANNOTADDRELATION) {
        error.ClearErrorInfo();  // the role holds it already
        hr = S_OK;
      }
      if (FAILED(hr)) error.TakeOver(hr, privileges.Get());
    }
  }
  return hr;
}

HRESULT CPrivilegeCreator::RenameObjectPrivileges(IUnknown* object, const OLECHAR* newName,
                                                  const KsPrivilegeDescriptor* descriptors, size_t count) {
  CKSError& error = owner_->Error();
  if (!object || !newName || (!descriptors && count)) return error.Raise(E_INVALIDARG);
  for (size_t i = 0; i < count; ++i) {
    BStr oldKey, newKey;
    HRESULT hr = QualifiedKey(descriptors[i].key, object, &oldKey);
    if (SUCCEEDED(hr)) hr = owner_->JoinNames(descriptors[i].key, newName, &newKey);
    ComPtr<IKSPrivilege> privilege;
    if (SUCCEEDED(hr)) {
      hr = definition_->GetPrivilege(oldKey.Get(), &privilege);
      if (SUCCEEDED(hr) && !privilege) hr = error.Raise(KSOM_E_PRIVILEGENOTFOUND, 0, oldKey.Get());
      else if (FAILED(hr)) error.TakeOver(hr, definition_.Get());
    }
    // A privilege's key is its persistent object's internal name.
    ComPtr<IKSObject> persistent;
    if (SUCCEEDED(hr)) {
      hr = KsGetPersistentObjectInterface(owner_, privilege.Get(), persistent.ReleaseAndGetAddressOf());
    }
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(persistent->PutInternalName(newKey.Get()), persistent.Get());
    // Privileges renamed before this one must not stay renamed without it.
    if (FAILED(hr)) return i ? Abort(hr) : hr;
  }
  return S_OK;
}

HRESULT CPrivilegeCreator::RemoveObjectPrivileges(IUnknown* object, const KsPrivilegeDescriptor* descriptors,
                                                  size_t count) {
  CKSError& error = owner_->Error();
  if (!object || (!descriptors && count)) return error.Raise(E_INVALIDARG);
  ComPtr<IKSInternalInfo> flags;
  HRESULT hr = error.Ask(definition_.Get(), IID_IKSInternalInfo, flags.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  flags->SetInternalFlags(kRemovalFlags);
  hr = RemoveKeys(object, descriptors, count);
  flags->ClearInternalFlags(kRemovalFlags);
  return hr;
}

HRESULT CPrivilegeCreator::RemoveKeys(IUnknown* object, const KsPrivilegeDescriptor* descriptors, size_t count) {
  CKSError& error = owner_->Error();
  ComPtr<IDispatch> view;
  HRESULT hr = error.TakeOverFailure(definition_->get_Privileges(&view), definition_.Get());
  ComPtr<IKSTableViewCollection> privileges;
  if (SUCCEEDED(hr)) hr = error.Ask(view.Get(), IID_IKSTableViewCollection, privileges.ReleaseAndGetAddressOf());
  for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
    BStr key;
    hr = QualifiedKey(descriptors[i].key, object, &key);
    if (FAILED(hr)) break;
    hr = privileges->Remove(VariantValue(key.Get()).Get());
    if (hr == KSOM_E_KEYNOTFOUND) {
      error.ClearErrorInfo();  // never created, or removed before
      hr = S_OK;
    }
    if (FAILED(hr)) {
      error.TakeOver(hr, privileges.Get());
      if (i) return Abort(hr);
    }
  }
  return hr;
}

// ---- Migrating the holders of a privilege

HRESULT CPrivilegeCreator::GrantWithExistingPrivilege(IUnknown* object, const OLECHAR* oldKey,
                                                      const OLECHAR* const* keys, size_t count, bool removeOld) {
  return Migrate(object, oldKey, keys, count, removeOld, false);
}

HRESULT CPrivilegeCreator::GrantWithExistingPrivilegeEx(const OLECHAR* oldKey, const OLECHAR* const* keys,
                                                        size_t count, bool removeOld) {
  return Migrate(nullptr, oldKey, keys, count, removeOld, true);
}

HRESULT CPrivilegeCreator::KeyOf(IUnknown* object, const OLECHAR* key, BSTR* out) {
  if (object) return QualifiedKey(key, object, out);
  *out = SysAllocString(key);
  return *out ? S_OK : owner_->Error().Raise(E_OUTOFMEMORY);
}

// A privilege is the meta store's child of that internal name over the privileges link.
HRESULT CPrivilegeCreator::FindPrivilegeObject(const OLECHAR* key, IKSObject** privilege) {
  CKSError& error = owner_->Error();
  if (!metaStoreObject_) {
    ComPtr<IUnknown> persistent;
    HRESULT hr = KsGetPersistentObjectOf(owner_, metaStore_.Get(), persistent.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = error.Ask(persistent.Get(), IID_IKSObject, metaStoreObject_.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = metaStoreObject_->FindChildByInternalName(kKsPrivilegesLink, BStr(key), privilege);
  if (SUCCEEDED(hr) && !*privilege) hr = KSOM_E_OBJECTNOTFOUND;
  return FAILED(hr) ? error.TakeOver(hr, metaStoreObject_.Get()) : S_OK;
}

HRESULT CPrivilegeCreator::Migrate(IUnknown* object, const OLECHAR* oldKey, const OLECHAR* const* keys, size_t count,
                                   bool removeOld, bool withDocumentTypes) {
  CKSError& error = owner_->Error();
  if (!oldKey || (!keys && count)) return error.Raise(E_INVALIDARG);
  BStr key;
  HRESULT hr = KeyOf(object, oldKey, &key);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> old;
  hr = FindPrivilegeObject(key.Get(), &old);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    error.ClearErrorInfo();  // nothing to migrate
    return S_OK;
  }
  if (FAILED(hr)) return hr;
  std::vector<ComPtr<IKSObject>> replacements;
  for (size_t i = 0; i < count; ++i) {
    BStr newKey;
    ComPtr<IKSObject> replacement;
    hr = KeyOf(object, keys[i], &newKey);
    if (SUCCEEDED(hr)) hr = FindPrivilegeObject(newKey.Get(), &replacement);
    if (FAILED(hr)) return hr;
    replacements.push_back(replacement);
  }
  hr = MoveHolders(old.Get(), kKsRoleGrantLink, replacements, removeOld);
  if (SUCCEEDED(hr) && withDocumentTypes) {
    hr = MoveHolders(old.Get(), kKsDocumentTypePrivilegesLink, replacements, removeOld);
  }
  if (SUCCEEDED(hr) && removeOld) {
    hr = error.TakeOverFailure(metaStoreObject_->RemoveChild(old.Get(), kKsPrivilegesLink), metaStoreObject_.Get());
    GUID id{};
    if (SUCCEEDED(hr) && withDocumentTypes) hr = error.TakeOverFailure(old->GetID(&id), old.Get());
    if (SUCCEEDED(hr) && withDocumentTypes) hr = KsUpdateObjectThroughExtendedSection(owner_, section_.Get(), id);
  }
  return FAILED(hr) ? Abort(hr) : S_OK;
}

// Every parent of old over link gets the replacements over the same link (one it holds already stays), and with
// removeOld gives old up. The links are read before any is changed.
HRESULT CPrivilegeCreator::MoveHolders(IKSObject* old, REFGUID link, const std::vector<ComPtr<IKSObject>>& replacements,
                                       bool removeOld) {
  CKSError& error = owner_->Error();
  ComPtr<IEnumKSLINK> links;
  HRESULT hr = old->EnumParents(link, &links);
  if (FAILED(hr)) return error.TakeOver(hr, old);
  std::vector<GUID> holders;
  for (;;) {
    KSLINK record{};
    ULONG fetched = 0;
    hr = links ? links->Next(1, &record, &fetched) : S_FALSE;
    if (FAILED(hr)) return error.TakeOver(hr, links.Get());
    if (hr != S_OK || fetched != 1) break;
    holders.push_back(record.parentId);
  }
  for (const GUID& id : holders) {
    ComPtr<IKSObject> holder;
    hr = section_->OpenObject(id, &holder);
    if (SUCCEEDED(hr) && !holder) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section_.Get());
    for (const ComPtr<IKSObject>& replacement : replacements) {
      LONG held = 0;
      hr = holder->HasChild(replacement.Get(), link, &held);
      if (SUCCEEDED(hr) && !held) hr = holder->AddRelation(nullptr, replacement.Get(), link, 0);
      if (FAILED(hr)) return error.TakeOver(hr, holder.Get());
    }
    if (removeOld) {
      hr = holder->RemoveChild(old, link);
      if (FAILED(hr)) return error.TakeOver(hr, holder.Get());
    }
  }
  return S_OK;
}

}  // namespace edm
