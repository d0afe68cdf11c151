// The steps of a section's upgrade, by row of the step table.
#include "CKSSectionUpgrade.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsClassRegistration.h"
#include "privileges/CPrivilegeCreator.h"
#include "edm/KsConfigurationPrivileges.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include <ComRuntime/Activation.h>
#include "KsPersistentLocks.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "KsProductRoot.h"
#include "KsPropertyNames.h"
#include "KsLevelIcons.h"
#include "CKSWorkflowRepair.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Base/WideString.h>
#include <Engine/EngineCore.h>
#include <Registry/Registry.h>
#include <userdb/UserDatabaseProvider.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomTableView.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace edm {

namespace {

constexpr char16_t kDocumentTypeSet[] = u"KSDocumentTypePropertySet";
constexpr char16_t kDocRefTypeSet[] = u"KSDocRefTypePropertySet";
constexpr char16_t kDuplicatorExtension[] = u"KSDuplicatorExt";
// The flags the duplicator's COM reference carries in vaults of this version.
constexpr LONG kDuplicatorFlags = 16;

VariantValue Long(LONG value) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = value;
  return VariantValue(v);
}

// The creation of references of a type by hand, the privilege every reference type set by hand holds.
constexpr KsPrivilegeDescriptor kSetByHandPrivilege = {u"Document References", u"Create References Manually",
                                                       u"_DOCREF_CREATE_REFERENCES_MANUALLY", 0, 0x0D000000, 0x1, 1};

}  // namespace

// ---- Property fixes (rows 1, 5, 6, 9): each object changed is counted; the section is finished only when one was.

namespace {

struct PropertyAccess {
  CKSError& error;
  HRESULT Read(IKSObject* object, const char16_t* set, const char16_t* name, VARIANT* value) {
    ComPtr<IKSExtendedObject> extended;
    HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
    BStr path;
    if (SUCCEEDED(hr)) hr = KsPropertyPathOfText(error, set, name, &path, nullptr, nullptr);
    if (SUCCEEDED(hr) && FAILED(hr = extended->GetAttribute(path.Get(), value))) {
      error.TakeOver(hr, extended.Get());
    }
    return hr;
  }
  HRESULT Write(IKSObject* object, const char16_t* set, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    HRESULT hr = error.Ask(object, IID_IKSExtendedObject, &extended);
    BStr path;
    if (SUCCEEDED(hr)) hr = KsPropertyPathOfText(error, set, name, &path, nullptr, nullptr);
    if (SUCCEEDED(hr) && FAILED(hr = extended->SetAttribute(1, 0, path.Get(), value.Get()))) {
      error.TakeOver(hr, extended.Get());
    }
    return hr;
  }
};

}  // namespace

HRESULT CKSSectionUpgrade::MarkPartReferenceKinds() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocRefTypesLink, &types);
  PropertyAccess properties{owner_.Error()};
  bool changed = false;
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    VariantValue part;
    hr = properties.Read(types[i].Get(), kDocRefTypeSet, u"_PET2_LOCAL_ISPART", part.Ptr());
    if (FAILED(hr) || part.Type() != VT_BOOL || part.Get().boolVal != VARIANT_TRUE) continue;
    // A locked type is unlocked just around the write and locked again.
    hr = KsSetPersistentObjectLock(&owner_.Error(), types[i].Get(), false);
    if (SUCCEEDED(hr)) hr = properties.Write(types[i].Get(), kDocRefTypeSet, u"_PET2_LOCAL_TYPEOFDOCREFTYPE", Long(1));
    if (SUCCEEDED(hr)) hr = KsSetPersistentObjectLock(&owner_.Error(), types[i].Get(), true);
    changed = true;
  }
  return changed ? Finish(hr) : hr;
}

HRESULT CKSSectionUpgrade::DefaultDuplicateRules() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  PropertyAccess properties{owner_.Error()};
  bool changed = false;
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    VariantValue rules;
    hr = properties.Read(types[i].Get(), kDocumentTypeSet, u"_PET2_LOCAL_DEFDUPRULES", rules.Ptr());
    if (FAILED(hr) || rules.Type() != VT_NULL) continue;
    hr = properties.Write(types[i].Get(), kDocumentTypeSet, u"_PET2_LOCAL_DEFDUPRULES", Long(1));
    changed = true;
  }
  return changed ? Finish(hr) : hr;
}

// A locked reference type keeps its value: the write is refused and that is no failure.
HRESULT CKSSectionUpgrade::DefaultReferenceKinds() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocRefTypesLink, &types);
  PropertyAccess properties{owner_.Error()};
  bool changed = false;
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    VariantValue kind;
    hr = properties.Read(types[i].Get(), kDocRefTypeSet, u"_PET2_LOCAL_TYPEOFDOCREFTYPE", kind.Ptr());
    if (FAILED(hr) || kind.Type() != VT_I4 || kind.Get().lVal != -1) continue;
    hr = properties.Write(types[i].Get(), kDocRefTypeSet, u"_PET2_LOCAL_TYPEOFDOCREFTYPE", Long(0));
    if (hr == KSOM_E_OBJECTISLOCKED) {
      owner_.Error().ClearErrorInfo();
      hr = S_OK;
      continue;
    }
    changed = true;
  }
  return changed ? Finish(hr) : hr;
}

HRESULT CKSSectionUpgrade::DeriveReplacementBehaviour() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  PropertyAccess properties{owner_.Error()};
  bool changed = false;
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    VariantValue reset;
    hr = properties.Read(types[i].Get(), kDocumentTypeSet, u"_PET2_LOCAL_RESETREVONREPLACEMENT", reset.Ptr());
    if (FAILED(hr)) break;
    bool on = false;
    if (reset.Type() == VT_BOOL) {
      on = reset.Get().boolVal != VARIANT_FALSE;
    } else if (reset.Type() != VT_NULL) {
      hr = owner_.Error().Raise(E_UNEXPECTED);
      break;
    }
    hr = properties.Write(types[i].Get(), kDocumentTypeSet, u"_PET2_LOCAL_REVBEHONREPLACEMENT", Long(on ? 1 : 0));
    changed = true;
  }
  return changed ? Finish(hr) : hr;
}

// ---- Names, privileges and property sets of configuration objects

HRESULT CKSSectionUpgrade::NameDocumentClasses() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  bool changed = false;
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    ComPtr<IKSObject> cls;
    if (FAILED(types[i]->GetUniqueChild(kKsDocumentClassLink, &cls)) || !cls) {
      owner_.Error().ClearErrorInfo();  // a type without class has no name to carry over
      continue;
    }
    BStr typeName, className;
    if (FAILED(hr = types[i]->GetInternalName(&typeName))) hr = owner_.Error().TakeOver(hr, types[i].Get());
    if (SUCCEEDED(hr) && FAILED(hr = cls->GetInternalName(&className))) hr = owner_.Error().TakeOver(hr, cls.Get());
    if (FAILED(hr) || std::u16string_view(typeName.View()) == className.View()) continue;
    if (FAILED(hr = cls->PutInternalName(typeName.Get()))) hr = owner_.Error().TakeOver(hr, cls.Get());
    changed = true;
  }
  return changed ? Finish(hr) : hr;
}

// Row 2 finishes the section only when the vault has a document type; the later runs always.
HRESULT CKSSectionUpgrade::AddDocumentTypePrivilegesOnce() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  if (FAILED(hr) || types.empty()) return hr;
  return AddDocumentTypePrivileges();
}

// Each document type's own copies of the document privileges, under each descriptor's own category: as a type made
// new gets them.
HRESULT CKSSectionUpgrade::AddDocumentTypePrivileges() {
  return AddObjectPrivileges(kKsDocumentTypesLink, kKsDocumentTypePrivilegeDescriptors,
                             kKsDocumentTypePrivilegeDescriptorCount, nullptr);
}

HRESULT CKSSectionUpgrade::AddProjectWorkflowPrivileges() {
  const KsPrivilegeList& list = kKsProjectDefinitionPrivilegeList;
  return AddObjectPrivileges(kKsProjectDefinitionEnvironmentLink, list.descriptors, list.count, list.category);
}

HRESULT CKSSectionUpgrade::AddMasterManagementPrivileges() {
  const KsPrivilegeList& list = kKsFolderTypeMasterPrivilegeList;
  return AddObjectPrivileges(kKsFolderTypesLink, list.descriptors, list.count, list.category);
}

// The folder type's list holds the three shared-workspace privileges and then the script privilege.
HRESULT CKSSectionUpgrade::AddSharedWorkspacePrivileges() {
  const KsPrivilegeList& list = kKsFolderTypePrivilegeList;
  return AddObjectPrivileges(kKsFolderTypesLink, list.descriptors, 3, list.category);
}

HRESULT CKSSectionUpgrade::AddScriptFolderPrivileges() {
  const KsPrivilegeList& list = kKsFolderTypePrivilegeList;
  return AddObjectPrivileges(kKsFolderTypesLink, list.descriptors + 3, list.count - 3, list.category);
}

HRESULT CKSSectionUpgrade::AddProjectCopyPropertySet() { return AddPropertySetToDocumentClasses(3923); }
HRESULT CKSSectionUpgrade::AddRetentionPropertySet() { return AddPropertySetToDocumentClasses(3671); }
HRESULT CKSSectionUpgrade::AddRenditionPropertySet() { return AddPropertySetToDocumentClasses(8038); }

// ---- Grants carried over from privileges that older schemas had

HRESULT CKSSectionUpgrade::GrantDuplicatorSuccessors() {
  static const OLECHAR* const kSuccessors[] = {u"_DOCUMENT_COPY_WITH_REF", u"_DOCUMENT_DERIVE_WITH_REF"};
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(&owner_, section_.Get(), &creator);
  if (FAILED(hr)) return hr;
  std::vector<ComPtr<IKSObject>> types;
  hr = creator->GrantWithExistingPrivilege(nullptr, u"_DOCUMENT_USE_DUPLICATOR", kSuccessors, 2, false);
  if (SUCCEEDED(hr)) hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    hr = creator->GrantWithExistingPrivilege(types[i].Get(), u"_DOCUMENT_USE_DUPLICATOR", kSuccessors, 2, false);
  }
  return Finish(hr);
}

HRESULT CKSSectionUpgrade::GrantManualFolderCreation() {
  static const OLECHAR* const kManual[] = {u"_FOLDER_CREATE_MANUALLY"};
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(&owner_, section_.Get(), &creator);
  if (SUCCEEDED(hr)) hr = creator->GrantWithExistingPrivilege(nullptr, u"_FOLDER_CREATE", kManual, 1, false);
  return Finish(hr);
}

// Privileges of old keys take their new names (qualified by the type), and holders of the old vault-wide ones get
// the new ones.
HRESULT CKSSectionUpgrade::RenameRenditionPrivileges() {
  struct Pair {
    const char16_t* old;
    const char16_t* renamed;
  };
  static const Pair kPairs[] = {
      {u"_DOCUMENT_VIEW_RENDITION", u"_DOCUMENT_VIEWRENDITION"},
      {u"_DOCUMENT_EDIT_RENDITION_REDLINES", u"_DOCUMENT_EDITRENDITION_REDLINES"},
      {u"_DOCUMENT_EDIT_RENDITION_PROPERTIES", u"_DOCUMENT_EDITRENDITION_PROPERTIES"}};
  return Privileged([&] {
    std::vector<ComPtr<IKSObject>> types;
    HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
    for (size_t t = 0; SUCCEEDED(hr) && t < types.size(); ++t) {
      BStr typeName;
      if (FAILED(hr = types[t]->GetInternalName(&typeName))) return owner_.Error().TakeOver(hr, types[t].Get());
      std::vector<GUID> ids;
      if (FAILED(hr = KsLinkedIds(owner_.Error(), types[t].Get(), kKsPrivilegeAssociationLink, true, &ids))) break;
      for (size_t p = 0; SUCCEEDED(hr) && p < ids.size(); ++p) {
        ComPtr<IKSObject> privilege;
        BStr key;
        if (FAILED(hr = section_->OpenObject(ids[p], &privilege))) return owner_.Error().TakeOver(hr, section_.Get());
        if (FAILED(hr = privilege->GetInternalName(&key))) return owner_.Error().TakeOver(hr, privilege.Get());
        for (const Pair& pair : kPairs) {
          const std::u16string suffix = u"_" + std::u16string(typeName.View());
          if (CvICompare(std::u16string(pair.old) + suffix, key.View()) != 0) continue;
          hr = privilege->PutInternalName(BStr(std::u16string(pair.renamed) + suffix).Get());
          if (FAILED(hr)) return owner_.Error().TakeOver(hr, privilege.Get());
          break;
        }
      }
    }
    std::unique_ptr<CPrivilegeCreator> creator;
    if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(&owner_, section_.Get(), &creator);
    for (size_t i = 0; SUCCEEDED(hr) && i < std::size(kPairs); ++i) {
      const OLECHAR* keys[] = {kPairs[i].renamed};
      hr = creator->GrantWithExistingPrivilegeEx(kPairs[i].old, keys, 1, false);
    }
    return hr;
  });
}

// ---- Steps over folders, templates, users, reference types and the duplicator extension.

// Every folder that a complex lookup-list level names takes the level's own icon.
HRESULT CKSSectionUpgrade::ApplyLevelIcons() {
  std::vector<GUID> levels;
  HRESULT hr = LinkedInSection(kKsFieldPathDefinitionLink, &levels);
  if (FAILED(hr) || levels.empty()) return hr;
  return Privileged([&] {
    HRESULT applied = S_OK;
    for (size_t i = 0; SUCCEEDED(applied) && i < levels.size(); ++i) {
      ComPtr<IKSObject> level;
      if (FAILED(applied = section_->OpenObject(levels[i], &level))) return owner_.Error().TakeOver(applied, section_.Get());
      applied = KsApplyLevelIconIndex(owner_.Error(), section_.Get(), level.Get(), -1);
    }
    return applied;
  });
}

HRESULT CKSSectionUpgrade::RepairWorkflowIfAsked() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKeyEx(u"\\Server", KEY_READ, &key))) return S_OK;
  DWORD repair = 0;
  KsRegQueryDwordOr(key, u"RepairWorkflowProps", 0, &repair);
  RegCloseKey(key);
  return repair ? RepairWorkflow(false) : S_OK;
}

HRESULT CKSSectionUpgrade::RepairWorkflow(bool fillMissingOnly) {
  std::vector<GUID> documents;
  HRESULT hr = LinkedInSection(kKsDocumentContainmentLink, &documents);
  if (FAILED(hr) || documents.empty()) return hr;
  const auto mode = fillMissingOnly ? CKSWorkflowRepair::Mode::kFillMissing : CKSWorkflowRepair::Mode::kWhereNeeded;
  return Finish(CKSWorkflowRepair(owner_.Error(), section_.Get(), mode).Run(documents));
}

// The viewer's set is named by its entry in the model's string table.
HRESULT CKSSectionUpgrade::UpgradeWorkflowData() {
  HRESULT hr = RepairWorkflow(true);
  if (SUCCEEDED(hr)) hr = AddPropertySetToDocumentClasses(1136);
  if (SUCCEEDED(hr)) hr = AddPropertySetToDocumentClasses(1013);
  return hr;
}

// Every work-area template gets the privileges a template made new gets (the six of the work-area list, the revoke
// privilege first), and its class names the edit privilege as the one that allows changing it.
HRESULT CKSSectionUpgrade::AddWorkAreaTemplatePrivileges() {
  std::vector<ComPtr<IKSObject>> templates;
  HRESULT hr = ConfigurationObjects(kKsWorkPackageTemplatesLink, &templates);
  if (FAILED(hr) || templates.empty()) return hr;
  const KsPrivilegeList& list = kKsWorkPackageTemplatePrivilegeList;
  hr = AddObjectPrivileges(kKsWorkPackageTemplatesLink, list.descriptors, list.count, list.category);
  if (FAILED(hr)) return hr;
  return Privileged([&] {
    HRESULT made = S_OK;
    for (size_t i = 0; SUCCEEDED(made) && i < templates.size(); ++i) {
      made = KsCreateWorkAreaEditPrivilege(owner_, section_.Get(), templates[i].Get());
    }
    return made;
  });
}

// The stored context path of every context below the vault's base context and of those contexts' items, computed
// again by the object layer. A vault holds many: what is done is handed to the store every kContextsPerCommit
// objects, so that a step that fails keeps what it did (the step computes every path afresh when it runs again).
HRESULT CKSSectionUpgrade::UpdateContextPaths() {
  ComPtr<IKSObject> root, base;
  HRESULT hr = section_->get_RootObject(&root);
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, section_.Get());
  if (FAILED(hr = root->GetUniqueChild(kKsSubContextLink, &base)) || !base) {
    return FAILED(hr) ? owner_.Error().TakeOver(hr, root.Get()) : owner_.Error().Raise(E_UNEXPECTED);
  }
  std::vector<GUID> contexts, items;
  if (FAILED(hr = KsLinkedIds(owner_.Error(), base.Get(), kKsSubContextLink, false, &contexts))) return hr;
  for (size_t i = 0; i < contexts.size(); ++i) {  // grows while it is walked: every level below the base
    ComPtr<IKSObject> context;
    if (FAILED(hr = section_->OpenObject(contexts[i], &context))) return owner_.Error().TakeOver(hr, section_.Get());
    if (FAILED(hr = KsLinkedIds(owner_.Error(), context.Get(), kKsSubContextLink, false, &contexts))) return hr;
    if (FAILED(hr = KsLinkedIds(owner_.Error(), context.Get(), kKsUserContextLink, false, &items))) return hr;
  }
  contexts.insert(contexts.end(), items.begin(), items.end());
  if (contexts.empty()) return S_OK;
  return Privileged([&] {
    ComPtr<IKSInternalSection> internal;
    ComPtr<IKSExtendedSection> extended;
    ComPtr<IKSCompoundItemService> items;
    HRESULT updated = owner_.Error().Ask(section_.Get(), IID_IKSInternalSection, &internal);
    if (SUCCEEDED(updated)) updated = owner_.Error().Ask(section_.Get(), IID_IKSExtendedSection, &extended);
    if (SUCCEEDED(updated)) {
      updated = owner_.Error().TakeOverFailure(extended->get_CompoundItemService(&items), extended.Get());
    }
    for (size_t i = 0; SUCCEEDED(updated) && i < contexts.size(); ++i) {
      updated = owner_.Error().TakeOverFailure(internal->UpdateContextPath(contexts[i]), internal.Get());
      if (SUCCEEDED(updated) && (i + 1) % kContextsPerCommit == 0 && i + 1 < contexts.size()) {
        updated = owner_.Error().TakeOverFailure(items->Flush(1), items.Get());
      }
    }
    return updated;
  });
}

// The duplicator is an outside user-interface extension; what the vault keeps of it is its COM reference, which
// older vaults stored with other flags. A vault that never registered the extension has nothing to change. The
// classes that use the extension and the meta store list it over the very links the reference is found by, so the
// flags are all there is to bring up to date.
HRESULT CKSSectionUpgrade::RegisterDuplicatorExtension() { return SetDuplicatorFlags(); }

HRESULT CKSSectionUpgrade::SetDuplicatorFlags() {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section_->get_MetaStore(&metaStore);
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, section_.Get());
  ComPtr<IDispatch> found;
  hr = metaStore->GetUIExtension(BStr(kDuplicatorExtension).Get(), &found);
  if (hr == KSOM_E_KSUIEXTENSIONNOTFOUND || (SUCCEEDED(hr) && !found)) {
    owner_.Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, metaStore.Get());
  ComPtr<IKSComRef> extension;
  if (FAILED(hr = owner_.Error().Ask(found.Get(), IID_IKSComRef, &extension))) return hr;
  LONG flags = 0;
  if (FAILED(hr = extension->get_Flags(&flags))) return owner_.Error().TakeOver(hr, extension.Get());
  if (flags == kDuplicatorFlags) return S_OK;
  return Privileged(
      [&] { return owner_.Error().TakeOverFailure(extension->put_Flags(kDuplicatorFlags), extension.Get()); });
}
// The user database of this server is the account directory's: it makes no entries and keeps no account or full
// name of its own. What the vault can add is a user's e-mail address, taken from the vault for an entry that has
// none. A vault user the database does not know (no account, or the system's own) is passed over.
HRESULT CKSSectionUpgrade::CompleteUserDatabase() {
  std::vector<GUID> users;
  HRESULT hr = LinkedInSection(kKsUserContextLink, &users);
  if (FAILED(hr) || users.empty()) return hr;
  ComPtr<IICUserDB> database;
  hr = CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB,
                        reinterpret_cast<void**>(&database));
  if (FAILED(hr)) return owner_.Error().Raise(hr);
  PropertyAccess properties{owner_.Error()};
  for (size_t i = 0; SUCCEEDED(hr) && i < users.size(); ++i) {
    ComPtr<IKSObject> user;
    BStr name;
    if (FAILED(hr = section_->OpenObject(users[i], &user))) return owner_.Error().TakeOver(hr, section_.Get());
    if (FAILED(hr = user->GetInternalName(&name))) return owner_.Error().TakeOver(hr, user.Get());
    ComPtr<IICUser> entry;
    if (FAILED(database->GetUser(VariantValue(name.Get()).Get(), &entry)) || !entry) {
      owner_.Error().ClearErrorInfo();
      continue;
    }
    BStr mail;
    if (SUCCEEDED(entry->get_Email(&mail)) && SysStringLen(mail.Get()) > 0) continue;
    VariantValue stored;
    if (FAILED(hr = properties.Read(user.Get(), u"KSWorkListPropertySet", u"_PET0_LOCAL_EMAILADDRESS", stored.Ptr()))) {
      if (hr != KSOM_E_KEYNOTFOUND && hr != KSOM_E_KSPROPERTYDEFNOTFOUND) return hr;
      owner_.Error().ClearErrorInfo();  // a vault whose work lists keep no address
      return S_OK;
    }
    if (stored.Type() != VT_BSTR || SysStringLen(stored.Get().bstrVal) == 0) continue;
    hr = entry->put_Email(stored.Get().bstrVal);
    if (SUCCEEDED(hr)) hr = entry->Save(0);
    if (FAILED(hr)) owner_.Error().Raise(hr);
  }
  return hr;
}

// Every reference type as one made new: enclosed by the vault's root context over the link new types are enclosed
// by (which also gives it its active enclosure), and, when references of it are set by hand, with the privilege to
// do so. A locked type is unlocked just around the new link.
HRESULT CKSSectionUpgrade::CompleteReferenceTypes() {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocRefTypesLink, &types);
  if (FAILED(hr) || types.empty()) return hr;
  return Privileged([&] {
    ComPtr<IKSObject> root;
    HRESULT done = section_->get_RootObject(&root);
    if (SUCCEEDED(done) && !root) done = E_UNEXPECTED;
    if (FAILED(done)) return owner_.Error().TakeOver(done, section_.Get());
    std::unique_ptr<CPrivilegeCreator> creator;
    if (FAILED(done = CPrivilegeCreator::Create(&owner_, section_.Get(), &creator))) return done;
    PropertyAccess properties{owner_.Error()};
    for (size_t i = 0; SUCCEEDED(done) && i < types.size(); ++i) {
      if (FAILED(done = EncloseReferenceType(root.Get(), types[i].Get()))) break;
      VariantValue byHand;
      done = properties.Read(types[i].Get(), kDocRefTypeSet, u"_PET2_LOCAL_SETBYHAND", byHand.Ptr());
      if (FAILED(done) || byHand.Type() != VT_BOOL || byHand.Get().boolVal == VARIANT_FALSE) continue;
      done = creator->CreatePrivilege(kSetByHandPrivilege, types[i].Get(), nullptr,
                                      CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll, nullptr);
    }
    return done;
  });
}

HRESULT CKSSectionUpgrade::EncloseReferenceType(IKSObject* root, IKSObject* type) {
  ComPtr<IKSObject> parent;
  HRESULT hr = type->GetUniqueParent(kKsDocRefTypeEnclosureLink, &parent);
  if (SUCCEEDED(hr)) return S_OK;
  if (hr != KSOM_E_CANNOTGETUNIQUEPARENT) return owner_.Error().TakeOver(hr, type);
  owner_.Error().ClearErrorInfo();
  ComPtr<IKSExtendedObject> extended;
  LONG locked = 0;
  if (FAILED(hr = owner_.Error().Ask(type, IID_IKSExtendedObject, &extended))) return hr;
  if (FAILED(hr = extended->IsLocked(&locked, 0, 0))) return owner_.Error().TakeOver(hr, extended.Get());
  if (locked && FAILED(hr = KsSetPersistentObjectLock(&owner_.Error(), type, false))) return hr;
  if (FAILED(hr = root->AddRelation(nullptr, type, kKsDocRefTypeEnclosureLink, 0))) {
    return owner_.Error().TakeOver(hr, root);
  }
  return locked ? KsSetPersistentObjectLock(&owner_.Error(), type, true) : S_OK;
}

// ---- Document-type classes

// Each document type's class gets the security a type made new gives it, each work-area template's class (the class
// of its work areas) that of a new template's class, and the contexts' classes enclose over the sub-context link as
// in a new vault. What carries role-based security is a class, never one context or work area: the template class
// settings include the enclosure over the sub-context link, and the contexts' classes get it here.
HRESULT CKSSectionUpgrade::SecureConfigurationClasses() {
  return Privileged([&] {
    ComPtr<IKSRegisterBehavior> registrar;
    HRESULT hr = KsMakeClassRegister(owner_.Error(), &registrar);
    const struct {
      const GUID& owners;
      const GUID& classLink;
      bool documentType;
    } kinds[] = {{kKsDocumentTypesLink, kKsDocumentClassLink, true},
                 {kKsWorkPackageTemplatesLink, kKsLinkTemplateClass, false}};
    for (size_t k = 0; SUCCEEDED(hr) && k < std::size(kinds); ++k) {
      std::vector<ComPtr<IKSObject>> owners;
      hr = ConfigurationObjects(kinds[k].owners, &owners);
      for (size_t i = 0; SUCCEEDED(hr) && i < owners.size(); ++i) {
        std::vector<GUID> ids;
        if (FAILED(hr = KsLinkedIds(owner_.Error(), owners[i].Get(), kinds[k].classLink, false, &ids))) break;
        for (size_t c = 0; SUCCEEDED(hr) && c < ids.size(); ++c) {
          ComPtr<IKSObject> object;
          ComPtr<IDispatch> model;
          ComPtr<IKSClass> cls;
          if (FAILED(hr = section_->OpenObject(ids[c], &object))) hr = owner_.Error().TakeOver(hr, section_.Get());
          if (SUCCEEDED(hr) && FAILED(hr = object->GetTypedObject(&model))) {
            hr = owner_.Error().TakeOver(hr, object.Get());
          }
          if (SUCCEEDED(hr)) hr = owner_.Error().Ask(model.Get(), IID_IKSClass, &cls);
          if (FAILED(hr)) break;
          hr = kinds[k].documentType
                   ? KsRegisterDocumentClassSecurity(owner_.Error(), owners[i].Get(), cls.Get(), registrar.Get())
                   : KsRegisterWorkAreaClassSecurity(owner_.Error(), owners[i].Get(), cls.Get(), registrar.Get());
        }
      }
    }
    return SUCCEEDED(hr) ? EncloseContextClasses() : hr;
  });
}

HRESULT CKSSectionUpgrade::EncloseContextClasses() {
  std::vector<GUID> contexts, classes;
  HRESULT hr = LinkedInSection(kKsSubContextLink, &contexts);
  for (size_t i = 0; SUCCEEDED(hr) && i < contexts.size(); ++i) {
    ComPtr<IKSObject> context;
    ComPtr<IKSExtendedObject> extended;
    GUID classId{};
    if (FAILED(hr = section_->OpenObject(contexts[i], &context))) return owner_.Error().TakeOver(hr, section_.Get());
    if (FAILED(hr = owner_.Error().Ask(context.Get(), IID_IKSExtendedObject, &extended))) return hr;
    if (FAILED(hr = extended->GetClassID(&classId, 0, 0))) return owner_.Error().TakeOver(hr, extended.Get());
    if (std::find(classes.begin(), classes.end(), classId) == classes.end()) classes.push_back(classId);
  }
  BStr role;
  if (SUCCEEDED(hr) && !classes.empty() && FAILED(hr = section_->GuidToString(kKsSubContextLink, &role))) {
    return owner_.Error().TakeOver(hr, section_.Get());
  }
  for (size_t i = 0; SUCCEEDED(hr) && i < classes.size(); ++i) {
    ComPtr<IKSObject> object;
    ComPtr<IDispatch> model;
    ComPtr<IKSRoleBasedSecuredClass> secured;
    if (FAILED(hr = section_->OpenObject(classes[i], &object))) return owner_.Error().TakeOver(hr, section_.Get());
    if (FAILED(hr = object->GetTypedObject(&model))) return owner_.Error().TakeOver(hr, object.Get());
    if (FAILED(hr = owner_.Error().Ask(model.Get(), IID_IKSRoleBasedSecuredClass, &secured))) return hr;
    hr = secured->put_IsEnclosure(VARIANT_TRUE);
    if (SUCCEEDED(hr)) hr = secured->put_EnclosureLinkRole(role.Get());
    if (FAILED(hr)) owner_.Error().TakeOver(hr, secured.Get());
  }
  return hr;
}

// Objects of every document-type class carry security of their own, as those of the document class do.
HRESULT CKSSectionUpgrade::SecureDocumentClasses() {
  return Privileged([&] {
    std::vector<ComPtr<IKSClass>> classes;
    HRESULT hr = DocumentTypeClasses(&classes);
    for (size_t i = 0; SUCCEEDED(hr) && i < classes.size(); ++i) {
      ComPtr<IKSExtendedRoleBasedSecuredClass2> secured;
      if (SUCCEEDED(hr = owner_.Error().Ask(classes[i].Get(), IID_IKSExtendedRoleBasedSecuredClass2, &secured))) {
        hr = owner_.Error().TakeOverFailure(secured->put_ObjectHasAdditionalSecurity(VARIANT_TRUE), secured.Get());
      }
    }
    return hr;
  });
}

HRESULT CKSSectionUpgrade::SyncAsTagDefinition() {
  static const char16_t* const kNames[] = {u"AsTag"};
  return SyncDocumentClassPropertyDefs(kNames, std::size(kNames));
}

HRESULT CKSSectionUpgrade::SyncStreamDefinitions() {
  static const char16_t* const kNames[] = {u"MultiTB", u"PAGEVIEWXOD"};
  return SyncDocumentClassPropertyDefs(kNames, std::size(kNames));
}

// The storages of those names: a document-type class keeps the document class's own, loses one of the same name
// that is another storage, and gets the document class's when it lacks it. A name the document class does not have
// is passed over, and so is the hybrid-part type's class, which carries none of the document class's lists.
HRESULT CKSSectionUpgrade::SyncDocumentClassPropertyDefs(const char16_t* const* names, size_t count) {
  return Privileged([&] {
    ComPtr<IKSMetaStore> metaStore;
    HRESULT hr = section_->get_MetaStore(&metaStore);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, section_.Get());
    ComPtr<IKSClass> document;
    if (FAILED(hr = metaStore->GetClass(BStr(u"KSDocument").Get(), &document))) {
      return owner_.Error().TakeOver(hr, metaStore.Get());
    }
    std::vector<ComPtr<IKSClass>> classes;
    if (FAILED(hr = DocumentTypeClasses(&classes))) return hr;
    for (size_t n = 0; SUCCEEDED(hr) && n < count; ++n) {
      ComPtr<IDispatch> found;
      if (FAILED(document->GetStorage(BStr(names[n]).Get(), &found)) || !found) {
        owner_.Error().ClearErrorInfo();
        continue;
      }
      for (size_t c = 0; SUCCEEDED(hr) && c < classes.size(); ++c) {
        BStr className;
        if (FAILED(hr = classes[c]->get_InternalName(&className))) return owner_.Error().TakeOver(hr, classes[c].Get());
        if (CvICompare(className.View(), u"_HybridPartDocument") == 0) continue;
        hr = SyncStorage(classes[c].Get(), found.Get());
      }
    }
    return hr;
  });
}

HRESULT CKSSectionUpgrade::SyncStorage(IKSClass* cls, IDispatch* wanted) {
  ComPtr<IKSStorage> model;
  HRESULT hr = owner_.Error().Ask(wanted, IID_IKSStorage, &model);
  BStr name, id;
  if (SUCCEEDED(hr) && SUCCEEDED(hr = model->get_Name(&name))) hr = model->get_ID(&id);
  if (FAILED(hr)) return FAILED(hr) && model ? owner_.Error().TakeOver(hr, model.Get()) : hr;
  ComPtr<IDispatch> view;
  if (FAILED(hr = cls->get_Storages(&view))) return owner_.Error().TakeOver(hr, cls);
  ComPtr<IKSTableViewCollection> storages;
  if (FAILED(hr = owner_.Error().Ask(view.Get(), IID_IKSTableViewCollection, &storages))) return hr;
  LONG count = 0;
  if (FAILED(hr = storages->get_Count(&count))) return owner_.Error().TakeOver(hr, storages.Get());
  bool held = false;
  for (LONG i = 0; i < count;) {
    VariantValue item;
    if (FAILED(hr = storages->Item(Long(i).Get(), item.Ptr()))) return owner_.Error().TakeOver(hr, storages.Get());
    if (item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) return owner_.Error().Raise(E_POINTER);
    ComPtr<IKSStorage> storage;
    if (FAILED(hr = owner_.Error().Ask(item.Get().punkVal, IID_IKSStorage, &storage))) return hr;
    BStr itemName, itemId;
    if (SUCCEEDED(hr = storage->get_Name(&itemName))) hr = storage->get_ID(&itemId);
    if (FAILED(hr)) return owner_.Error().TakeOver(hr, storage.Get());
    const bool sameName = CvICompare(itemName.View(), name.View()) == 0;
    const bool same = CvICompare(itemId.View(), id.View()) == 0;
    held = held || same;
    if (!sameName || same) {
      ++i;
      continue;
    }
    if (FAILED(hr = storages->Remove(Long(i).Get()))) return owner_.Error().TakeOver(hr, storages.Get());
    --count;
  }
  if (held) return S_OK;
  VARIANT item;
  item.vt = VT_DISPATCH;
  item.pdispVal = wanted;
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  hr = storages->Add(item, missing, missing, missing);
  return FAILED(hr) ? owner_.Error().TakeOver(hr, storages.Get()) : S_OK;
}

}  // namespace edm
