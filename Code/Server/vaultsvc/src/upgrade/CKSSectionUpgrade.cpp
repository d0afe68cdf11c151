// The step table of a section's upgrade and the operations its steps share.
#include "CKSSectionUpgrade.h"

#include "edm/CKSEDMBase.h"
#include "edm/KsClassRegistration.h"
#include "privileges/CPrivilegeCreator.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsUpgradeGates.h"

#include <Com/BStr.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomObjectQuery.h>

namespace edm {

const CKSSectionUpgrade::Step CKSSectionUpgrade::kSteps[] = {
    &CKSSectionUpgrade::MarkPartReferenceKinds,         // 1
    &CKSSectionUpgrade::AddDocumentTypePrivilegesOnce,  // 2
    &CKSSectionUpgrade::NameDocumentClasses,            // 3
    &CKSSectionUpgrade::ApplyLevelIcons,                // 4
    &CKSSectionUpgrade::DefaultDuplicateRules,          // 5
    &CKSSectionUpgrade::DefaultReferenceKinds,          // 6
    &CKSSectionUpgrade::RepairWorkflowIfAsked,          // 7
    &CKSSectionUpgrade::GrantDuplicatorSuccessors,      // 8
    &CKSSectionUpgrade::DeriveReplacementBehaviour,     // 9
    &CKSSectionUpgrade::GrantManualFolderCreation,      // 10
    &CKSSectionUpgrade::AddWorkAreaTemplatePrivileges,  // 11
    &CKSSectionUpgrade::UpdateContextPaths,             // 12
    &CKSSectionUpgrade::SecureDocumentClasses,          // 13
    &CKSSectionUpgrade::RegisterDuplicatorExtension,    // 14
    &CKSSectionUpgrade::CompleteUserDatabase,           // 15
    &CKSSectionUpgrade::AddProjectCopyPropertySet,      // 16
    &CKSSectionUpgrade::AddRetentionPropertySet,        // 17
    &CKSSectionUpgrade::RenameRenditionPrivileges,      // 18
    &CKSSectionUpgrade::AddDocumentTypePrivileges,      // 19
    &CKSSectionUpgrade::SetDuplicatorFlags,             // 20
    &CKSSectionUpgrade::AddProjectWorkflowPrivileges,   // 21
    &CKSSectionUpgrade::SyncAsTagDefinition,            // 22
    &CKSSectionUpgrade::AddRenditionPropertySet,        // 23
    &CKSSectionUpgrade::AddMasterManagementPrivileges,  // 24
    &CKSSectionUpgrade::AddSharedWorkspacePrivileges,   // 25
    &CKSSectionUpgrade::AddScriptFolderPrivileges,      // 26
    &CKSSectionUpgrade::CompleteReferenceTypes,         // 27
    &CKSSectionUpgrade::SyncStreamDefinitions,          // 28
    &CKSSectionUpgrade::AddDocumentTypePrivileges,      // 29
    &CKSSectionUpgrade::AddDocumentTypePrivileges,      // 30
    &CKSSectionUpgrade::AddDocumentTypePrivileges,      // 31
};
static_assert(std::size(CKSSectionUpgrade::kSteps) == kKsSectionUpgradeStepCount);

HRESULT CKSSectionUpgrade::Run(LONG from) {
  from_ = from;
  HRESULT hr = S_OK;
  for (size_t row = 0; SUCCEEDED(hr) && row < kKsSectionUpgradeStepCount; ++row) {
    if (kKsSectionUpgradeGates[row].Holds(from)) hr = (this->*kSteps[row])();
  }
  return hr;
}

HRESULT CKSSectionUpgrade::Finish(HRESULT hr) {
  if (SUCCEEDED(hr)) return owner_.Error().TakeOverFailure(section_->Commit(), section_.Get());
  section_->Abort();
  return hr;
}

HRESULT CKSSectionUpgrade::Privileged(const std::function<HRESULT()>& body) {
  return KsInPrivilegedAccess(owner_, section_.Get(), nullptr, [&] { return Finish(body()); });
}

HRESULT CKSSectionUpgrade::ConfigurationObjects(REFGUID link, std::vector<ComPtr<IKSObject>>* objects) {
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section_->get_MetaStore(&metaStore);
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, section_.Get());
  ComPtr<IKSObject> metaObject;
  if (FAILED(hr = KsGetPersistentObjectInterface(&owner_, metaStore.Get(), &metaObject))) return hr;
  std::vector<GUID> ids;
  if (FAILED(hr = KsLinkedIds(owner_.Error(), metaObject.Get(), link, false, &ids))) return hr;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> object;
    if (FAILED(hr = section_->OpenObject(id, &object))) return owner_.Error().TakeOver(hr, section_.Get());
    objects->push_back(std::move(object));
  }
  return S_OK;
}

HRESULT CKSSectionUpgrade::LinkedInSection(REFGUID link, std::vector<GUID>* ids) {
  ComPtr<IKSObjectQuery> all, linked;
  HRESULT hr = section_->CreateQuery(0, 1, &all);
  if (FAILED(hr)) return owner_.Error().TakeOver(hr, section_.Get());
  if (FAILED(hr = all->Navigate1(link, 1, &linked))) return owner_.Error().TakeOver(hr, all.Get());
  LONG count = 0;
  if (FAILED(hr = linked->get_Count(&count))) return owner_.Error().TakeOver(hr, linked.Get());
  if (count == 0) return S_OK;
  ComPtr<IKSEngineQuery> set;
  if (FAILED(hr = linked->get_EngineQuery(&set))) return owner_.Error().TakeOver(hr, linked.Get());
  for (LONG i = 0; i < count; ++i) {
    GUID id{};
    if (FAILED(hr = set->GetAt(i, &id))) return owner_.Error().TakeOver(hr, set.Get());
    ids->push_back(id);
  }
  return S_OK;
}

HRESULT CKSSectionUpgrade::DocumentTypeClasses(std::vector<ComPtr<IKSClass>>* classes) {
  std::vector<ComPtr<IKSObject>> types;
  HRESULT hr = ConfigurationObjects(kKsDocumentTypesLink, &types);
  for (size_t i = 0; SUCCEEDED(hr) && i < types.size(); ++i) {
    std::vector<GUID> ids;
    if (FAILED(hr = KsLinkedIds(owner_.Error(), types[i].Get(), kKsDocumentClassLink, false, &ids))) break;
    for (size_t c = 0; SUCCEEDED(hr) && c < ids.size(); ++c) {
      ComPtr<IKSObject> object;
      ComPtr<IDispatch> model;
      if (FAILED(hr = section_->OpenObject(ids[c], &object))) hr = owner_.Error().TakeOver(hr, section_.Get());
      if (SUCCEEDED(hr) && FAILED(hr = object->GetTypedObject(&model))) hr = owner_.Error().TakeOver(hr, object.Get());
      ComPtr<IKSClass> cls;
      if (SUCCEEDED(hr) && SUCCEEDED(hr = owner_.Error().Ask(model.Get(), IID_IKSClass, &cls))) {
        classes->push_back(std::move(cls));
      }
    }
  }
  return hr;
}

HRESULT CKSSectionUpgrade::AddObjectPrivileges(REFGUID link, const KsPrivilegeDescriptor* descriptors, size_t count,
                                               const char16_t* category) {
  return Privileged([&] {
    std::vector<ComPtr<IKSObject>> objects;
    HRESULT hr = ConfigurationObjects(link, &objects);
    std::unique_ptr<CPrivilegeCreator> creator;
    if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(&owner_, section_.Get(), &creator);
    for (size_t o = 0; SUCCEEDED(hr) && o < objects.size(); ++o) {
      for (size_t d = 0; SUCCEEDED(hr) && d < count; ++d) {
        const LONG options = CPrivilegeCreator::kReuse | (descriptors[d].toAllRoles ? CPrivilegeCreator::kGrantToAll : 0);
        hr = creator->CreatePrivilege(descriptors[d], objects[o].Get(), category, options, nullptr);
      }
    }
    return hr;
  });
}

HRESULT CKSSectionUpgrade::AddPropertySetToDocumentClasses(UINT setNameId) {
  return Privileged([&] {
    std::vector<ComPtr<IKSClass>> classes;
    HRESULT hr = DocumentTypeClasses(&classes);
    if (SUCCEEDED(hr)) hr = KsAddPropertySetToEachClass(owner_.Error(), classes, setNameId);
    return hr;
  });
}

}  // namespace edm
