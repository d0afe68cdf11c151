// The environment as the event-sink host of its collections: the deletion rules of the vault's configuration
// objects, the guard of the privilege collection and the clean-up after a stored property-definition collection
// left.
//
// A removal is checked whole before anything changes: every rule that can refuse runs first, so a refused removal
// leaves the object, its links, its class and its privileges as they were. The clean-up that follows changes the
// vault in several steps; when one of them fails the section's transaction is marked for rollback, so no half
// cleaned-up object can be committed.
#include "environment/CKSEDMEnvironment.h"

#include "worktemplate/KsWorkTemplateMakers.h"
#include "privileges/CPrivilegeCreator.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "workflow/KsObjectsInState.h"
#include "workflow/KsProjectFolderQueries.h"
#include "edm/KsSchemaTables.h"
#include "workflow/KsWorkflowMakers.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>

#include <memory>
#include <vector>

namespace edm {

namespace {

// The fixed internal name of the emergency document type, which is never removed.
constexpr OLECHAR kEmergencyDocumentType[] = u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B";
// The document-type-security value of a privilege that only document types hold.
constexpr LONG kDocumentTypeOnly = 2;

constexpr KsPrivilegeDescriptor Key(const char16_t* key) { return {nullptr, nullptr, key, 0, 0, 0, 0}; }

// The per-object privileges each kind of configuration object takes with it.
const KsPrivilegeDescriptor kDocRefTypePrivileges[] = {Key(u"_DOCREF_CREATE_REFERENCES_MANUALLY")};
const KsPrivilegeDescriptor kReportPrivileges[] = {Key(u"PRIVILEGE_REPORT_EXECUTE")};
const KsPrivilegeDescriptor kGlobalSearchQueryPrivileges[] = {Key(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE")};
const KsPrivilegeDescriptor kWorkflowDefPrivileges[] = {Key(u"_CONFIGURABLE_WORKFLOW_REASSIGN"),
                                                        Key(u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN"),
                                                        Key(u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT")};
const KsPrivilegeDescriptor kNavigationViewPrivileges[] = {Key(u"PRIVILEGE_NAVIGATIONVIEW_USE")};
const KsPrivilegeDescriptor kFolderTypePrivileges[] = {
    Key(u"_MASTERMANAGEMENT_IMPORT_RUN"), Key(u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS"),
    Key(u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE"), Key(u"_FOLDER_CLEAN_SHAREDFOLDER"),
    Key(u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT")};
const KsPrivilegeDescriptor kProjectDefinitionPrivileges[] = {Key(u"_PROJECT_WORKFLOW_REROUTE_WITHIN")};

// The links by which the environment uses stored property-definition collections itself.
const GUID* const kInternalCollectionLinks[] = {
    &kKsDefaultPropertyDefCollectionLink,   &kKsFolderSearchPropertyDefCollectionLink,
    &kKsInternalPropertyDefCollectionLinkA, &kKsInternalPropertyDefCollectionLinkB,
    &kKsArchivePropertyDefCollectionLink,   &kKsPropertyDefCollectionLinkA};

// The object a collection event's VARIANT carries (one level of reference followed), or null.
IUnknown* ItemObject(const VARIANT* item) {
  if (!item) return nullptr;
  const VARTYPE type = item->vt & ~VT_BYREF;
  if (type != VT_DISPATCH && type != VT_UNKNOWN) return nullptr;
  if (item->vt & VT_BYREF) return item->ppunkVal ? *item->ppunkVal : nullptr;
  return item->punkVal;
}

}  // namespace

// ---- Small steps over links, each failure taken over on the environment's error object

namespace {

HRESULT CountParents(CKSError& error, IKSObject* object, REFGUID link, LONG* count) {
  *count = 0;
  HRESULT hr = object->GetParentCount(link, count);
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

// Removes every link over link that ends at object from above: each parent gives object up.
HRESULT UnlinkFromParents(CKSError& error, IKSInternalSection* section, IKSObject* object, REFGUID link) {
  std::vector<GUID> parents;
  HRESULT hr = KsLinkedIds(error, object, link, true, &parents);
  for (size_t i = 0; SUCCEEDED(hr) && i < parents.size(); ++i) {
    ComPtr<IKSObject> parent;
    hr = section->OpenObject(parents[i], &parent);
    if (SUCCEEDED(hr) && !parent) hr = E_UNEXPECTED;
    if (FAILED(hr)) return error.TakeOver(hr, section);
    hr = parent->RemoveChild(object, link);
    if (FAILED(hr)) return error.TakeOver(hr, parent.Get());
  }
  return hr;
}

// Removes object's own links over link to its children.
HRESULT UnlinkChildren(CKSError& error, IKSInternalSection* section, IKSObject* object, REFGUID link) {
  std::vector<GUID> children;
  HRESULT hr = KsLinkedIds(error, object, link, false, &children);
  for (size_t i = 0; SUCCEEDED(hr) && i < children.size(); ++i) {
    hr = object->RemoveChildByID(children[i], link);
    if (FAILED(hr)) return error.TakeOver(hr, object);
  }
  return hr;
}

// Removes the items of collection one at a time from the first, each through the collection, so that the
// collection's sinks see every removal.
HRESULT EmptyCollection(CKSError& error, IKSTableViewCollection* collection) {
  LONG count = 0;
  HRESULT hr = collection->get_Count(&count);
  for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = collection->Remove(VariantValue(LONG{0}).Get());
  return FAILED(hr) ? error.TakeOver(hr, collection) : S_OK;
}

// The one child of object over link (counted), or null with S_OK when it has none.
HRESULT UniqueChildOrNone(CKSError& error, IKSObject* object, REFGUID link, IKSObject** child) {
  *child = nullptr;
  HRESULT hr = object->GetUniqueChild(link, child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    error.ClearErrorInfo();
    return S_OK;
  }
  return FAILED(hr) ? error.TakeOver(hr, object) : S_OK;
}

}  // namespace

HRESULT CKSEDMEnvironment::CheckNoInstances(IKSObject* cls, HRESULT error) {
  IKSInternalSection* section = GetSection();
  if (!section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  GUID classId{};
  HRESULT hr = cls->GetID(&classId);
  if (FAILED(hr)) return Error().TakeOver(hr, cls);
  // Every context counts: an instance in a work area or a user's private layer keeps the class in use too.
  ComPtr<IKSObjectQuery> all;
  hr = section->CreateQuery(1, 1, &all);
  if (SUCCEEDED(hr) && !all) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<IKSEngineQuery> allSet, instances;
  hr = all->get_EngineQuery(&allSet);
  if (SUCCEEDED(hr) && !allSet) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, all.Get());
  hr = allSet->SelectInstances(&classId, &instances);
  ULONG count = 0;
  if (SUCCEEDED(hr)) hr = instances ? instances->Count(&count) : E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, instances ? static_cast<IUnknown*>(instances.Get()) : allSet.Get());
  return count ? Error().Raise(error) : S_OK;
}

HRESULT CKSEDMEnvironment::RemoveClass(IKSObject* cls) {
  BStr name;
  HRESULT hr = cls->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, cls);
  ComPtr<IDispatch> view;
  hr = metaStore_->get_Classes(&view);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSTableViewCollection> classes;
  hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, classes.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(classes->Remove(VariantValue(name.Get()).Get()), classes.Get());
}

// ---- IKSEventSinkHost

HRESULT CKSEDMEnvironment::BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  if (tag < 0 || tag > kProjectDefinitionsTag || tag == kPrivilegesTag) return Error().Raise(E_UNEXPECTED);
  IUnknown* carried = ItemObject(item);
  if (!carried) return Error().Raise(E_UNEXPECTED);
  ComPtr<IUnknown> persistent;
  hr = ::KsGetPersistentObjectOf(Error(), carried, &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  switch (tag) {
    case kDocumentTypesTag: return RemoveDocumentType(object.Get(), allowed);
    case kPropertyDefCollectionsTag: return RemovePropertyDefCollection(object.Get());
    case kDocRefTypesTag: return RemoveDocRefType(object.Get());
    case kWorkPackageTemplatesTag: return RemoveWorkPackageTemplate(object.Get());
    case kReportsTag: return RemoveReport(object.Get());
    case kGlobalSearchQueriesTag: return RemoveGlobalSearchQuery(object.Get());
    case kWorkflowDefsTag: return RemoveWorkflowDef(object.Get(), allowed);
    case kNavigationViewsTag: return RemoveNavigationView(object.Get());
    case kFolderTypesTag: return RemoveFolderType(object.Get());
    default: return RemoveProjectDefinition(object.Get(), allowed);
  }
}

HRESULT CKSEDMEnvironment::BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) {
  if (!allowed) return Error().Raise(E_POINTER);
  *allowed = VARIANT_TRUE;
  if (tag < 0 || tag > kProjectDefinitionsTag || tag == kWorkflowDefsTag) return Error().Raise(E_UNEXPECTED);
  if (tag != kPrivilegesTag) return S_OK;
  IUnknown* carried = ItemObject(item);
  if (!carried) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSPrivilege2> privilege;
  HRESULT hr = Error().Ask(carried, IID_IKSPrivilege2, privilege.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG security = 0;
  hr = privilege->get_DocumentTypeAware(&security);
  if (FAILED(hr)) return Error().TakeOver(hr, privilege.Get());
  if (security == kDocumentTypeOnly) {
    *allowed = VARIANT_FALSE;
    return S_OK;
  }
  // A privilege that document types can grant stays out of the environment's own privileges.
  ComPtr<IUnknown> persistent;
  hr = ::KsGetPersistentObjectOf(Error(), carried, &persistent);
  ComPtr<IKSObject> object;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> parent;
  hr = object->GetUniqueParent(kKsDocumentTypePrivilegesLink, &parent);
  if (hr == KSOM_E_CANNOTGETUNIQUEPARENT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  *allowed = VARIANT_FALSE;
  return S_OK;
}

// The chain below a removed collection: each item holds the next over the link class named by the collection's
// own ID. The links are removed one at a time from the top; a locked item is unlocked around its removal.
HRESULT CKSEDMEnvironment::ItemRemoved(LONG tag, REFIID, IUnknown* item) {
  if (tag != kPropertyDefCollectionsTag) return S_OK;
  if (!item) return Error().Raise(E_UNEXPECTED);
  ComPtr<IUnknown> persistent;
  HRESULT hr = ::KsGetPersistentObjectOf(Error(), item, &persistent);
  ComPtr<IKSExtendedObject> current;
  if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSExtendedObject, current.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  GUID chain{};
  hr = current->GetID(&chain);
  if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
  for (;;) {
    ComPtr<IKSObject> child;
    hr = UniqueChildOrNone(Error(), current.Get(), chain, &child);
    if (FAILED(hr) || !child) return hr;
    hr = current->RemoveChild(child.Get(), chain);
    if (hr == KSOM_E_CANNOTDELETERELATION) {
      Error().ClearErrorInfo();
      hr = current->Unlock(0, 0, 0);
      if (hr == E_KSCI_LOCKED) hr = S_OK;
      if (SUCCEEDED(hr)) hr = current->RemoveChild(child.Get(), chain);
      // The lock goes back whatever the removal gave; a failed re-lock is a failure too, so that no item of the
      // chain is left unprotected behind a success.
      const HRESULT relocked = current->Lock(0, 0, 0);
      if (SUCCEEDED(hr) && FAILED(relocked) && relocked != E_KSCI_LOCKED) hr = relocked;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, current.Get());
    ComPtr<IKSExtendedObject> next;
    hr = Error().Ask(child.Get(), IID_IKSExtendedObject, next.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    current = std::move(next);
  }
}

// ---- The rules per kind

HRESULT CKSEDMEnvironment::RemoveDocumentType(IKSObject* type, VARIANT_BOOL* allowed) {
  BStr name;
  HRESULT hr = type->GetInternalName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, type);
  if (name.Get() && CvICompare(name.View(), kEmergencyDocumentType) == 0) {
    *allowed = VARIANT_FALSE;
    return S_OK;
  }
  // The checks, before anything changes: the vault's default type stays, and so does a type documents use.
  LONG count = 0;
  if (FAILED(hr = CountParents(Error(), type, kKsDefaultDocumentTypeLink, &count))) return hr;
  if (count) return Error().Raise(KSEDM_E_CANNOTREMOVEDEFAULTDOCTYPE);
  ComPtr<IKSObject> cls;
  if (FAILED(hr = UniqueChildOrNone(Error(), type, kKsDocumentClassLink, &cls))) return hr;
  if (cls && FAILED(hr = CheckNoInstances(cls.Get(), KSEDM_E_DOCUMENTSOFTYPESTILLEXIST))) return hr;
  // The clean-up. The class goes first: the meta store may still refuse it, and then nothing has changed yet.
  if (cls && FAILED(hr = RemoveClass(cls.Get()))) return hr;
  IKSInternalSection* section = GetSection();
  hr = UnlinkFromParents(Error(), section, type, kKsMappingDocumentTypeLink);
  if (SUCCEEDED(hr)) hr = UnlinkFromParents(Error(), section, type, kKsFilterDocumentTypeLink);
  if (SUCCEEDED(hr)) hr = UnlinkFromParents(Error(), section, type, kKsPrivilegeAssociationLink);
  for (const GUID& link : kKsDocumentTypeWorkflowLinks) {
    if (SUCCEEDED(hr)) hr = UnlinkChildren(Error(), section, type, link);
  }
  if (SUCCEEDED(hr)) hr = UnlinkChildren(Error(), section, type, kKsDocumentTypeStateLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) {
    hr = creator->RemoveObjectPrivileges(type, kKsDocumentTypePrivilegeDescriptors,
                                         kKsDocumentTypePrivilegeDescriptorCount);
  }
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemovePropertyDefCollection(IKSObject* collection) {
  for (const GUID* link : kInternalCollectionLinks) {
    LONG count = 0;
    HRESULT hr = CountParents(Error(), collection, *link, &count);
    if (FAILED(hr)) return hr;
    if (count) return Error().Raise(KSEDM_E_SPDCINUSE);
  }
  return S_OK;
}

HRESULT CKSEDMEnvironment::RemoveDocRefType(IKSObject* type) {
  ComPtr<IKSObject> cls;
  HRESULT hr = UniqueChildOrNone(Error(), type, kKsDocRefTypeClassLink, &cls);
  if (SUCCEEDED(hr) && cls) hr = CheckNoInstances(cls.Get(), KSEDM_E_REFERENCESOFTYPESTILLEXIST);
  if (FAILED(hr)) return hr;
  if (cls && FAILED(hr = RemoveClass(cls.Get()))) return hr;
  IKSInternalSection* section = GetSection();
  hr = UnlinkFromParents(Error(), section, type, kKsDocRefTypeEnclosureLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(type, kDocRefTypePrivileges, 1);
  if (FAILED(hr)) section->Abort();
  return hr;
}

// A template's work areas are the instances of its own class. Its states go through the template's own collection,
// so that the template tidies up after each of them as it does for a client; the collection is opened before
// anything changes, since opening it can fail. The states of other templates that allow this one below their work
// areas give it up last.
HRESULT CKSEDMEnvironment::RemoveWorkPackageTemplate(IKSObject* workTemplate) {
  ComPtr<IKSObject> cls;
  HRESULT hr = UniqueChildOrNone(Error(), workTemplate, kKsLinkTemplateClass, &cls);
  if (SUCCEEDED(hr) && cls) hr = CheckNoInstances(cls.Get(), KSEDM_E_WORKPACKAGESOFTYPESTILLEXIST);
  if (FAILED(hr)) return hr;
  ComPtr<IKSWorkPackageTemplate> model;
  hr = KsBindWorkPackageTemplate(Error(), Module(), workTemplate, false, &model);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> view;
  hr = model->get_States(&view);
  if (FAILED(hr)) return Error().TakeOver(hr, model.Get());
  ComPtr<IKSTableViewCollection> states;
  hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, states.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  if (cls && FAILED(hr = RemoveClass(cls.Get()))) return hr;
  IKSInternalSection* section = GetSection();
  hr = EmptyCollection(Error(), states.Get());
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) {
    hr = creator->RemoveObjectPrivileges(workTemplate, kKsWorkAreaTemplatePrivileges,
                                         kKsWorkAreaTemplatePrivilegeCount);
  }
  if (SUCCEEDED(hr)) hr = UnlinkFromParents(Error(), section, workTemplate, kKsLinkStateSubTemplates);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveReport(IKSObject* report) {
  IKSInternalSection* section = GetSection();
  HRESULT hr = UnlinkFromParents(Error(), section, report, kKsReportEnclosureLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(report, kReportPrivileges, 1);
  if (SUCCEEDED(hr)) hr = UnlinkChildren(Error(), section, report, kKsReportDefaultQueryLink);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveGlobalSearchQuery(IKSObject* query) {
  LONG count = 0;
  HRESULT hr = CountParents(Error(), query, kKsReportDefaultQueryLink, &count);
  if (FAILED(hr)) return hr;
  if (count) return Error().Raise(KSEDM_E_GSQUSEDBYREPORTS);
  IKSInternalSection* section = GetSection();
  hr = UnlinkFromParents(Error(), section, query, kKsGlobalSearchQueryEnclosureLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(query, kGlobalSearchQueryPrivileges, 1);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveWorkflowDef(IKSObject* definition, VARIANT_BOOL* allowed) {
  IKSInternalSection* section = GetSection();
  std::vector<GUID> states;
  HRESULT hr = KsLinkedIds(Error(), definition, kKsStateDefinitionLink, false, &states);
  if (FAILED(hr)) return hr;
  // A document standing in one of the states keeps the definition.
  for (const GUID& id : states) {
    ComPtr<IKSObject> state;
    hr = section->OpenObject(id, &state);
    if (SUCCEEDED(hr) && !state) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, section);
    LONG count = 0;
    if (FAILED(hr = KsCountObjectsInState(Error(), section, state.Get(), &count))) return hr;
    if (count) {
      *allowed = VARIANT_FALSE;
      return Error().Raise(KSEDM_E_CANNOTREMOVEWORKFLOWDEF);
    }
    // A document type that refers to one of the states uses the definition.
    if (FAILED(hr = CountParents(Error(), state.Get(), kKsDocumentTypeStateLink, &count))) return hr;
    if (count) return Error().Raise(KSEDM_E_WORKFLOWDEFINUSE);
  }
  for (const GUID& link : kKsDocumentTypeWorkflowLinks) {
    LONG count = 0;
    if (FAILED(hr = CountParents(Error(), definition, link, &count))) return hr;
    if (count) return Error().Raise(KSEDM_E_WORKFLOWDEFINUSE);
  }
  std::unique_ptr<CPrivilegeCreator> creator;
  hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(definition, kWorkflowDefPrivileges, 3);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveNavigationView(IKSObject* view) {
  IKSInternalSection* section = GetSection();
  HRESULT hr = UnlinkFromParents(Error(), section, view, kKsNavigationViewEnclosureLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(view, kNavigationViewPrivileges, 1);
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveFolderType(IKSObject* type) {
  ComPtr<IKSObject> cls;
  HRESULT hr = UniqueChildOrNone(Error(), type, kKsTypeClassLink, &cls);
  if (SUCCEEDED(hr) && cls) hr = CheckNoInstances(cls.Get(), KSEDM_E_FOLDERSOFTYPESTILLEXIST);
  if (FAILED(hr)) return hr;
  struct Use {
    const GUID* link;
    HRESULT refusal;
  };
  for (const Use& use : {Use{&kKsFieldPathLevelFolderClassLink, KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR},
                         Use{&kKsProjectFolderTypeLink, KSEDM_E_CANNOTREMOVEFOLDERTYPE},
                         Use{&kKsFieldPathFolderTypeLink, KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR}}) {
    LONG count = 0;
    if (FAILED(hr = CountParents(Error(), type, *use.link, &count))) return hr;
    if (count) return Error().Raise(use.refusal);
  }
  // A field-path level names the class of its folders: a level over the type's class uses the type as well.
  if (cls) {
    LONG count = 0;
    if (FAILED(hr = CountParents(Error(), cls.Get(), kKsFieldPathLevelFolderClassLink, &count))) return hr;
    if (count) return Error().Raise(KSEDM_E_CANNOTREMOVEFOLDERTYPE_FPR);
  }
  if (cls && FAILED(hr = RemoveClass(cls.Get()))) return hr;
  IKSInternalSection* section = GetSection();
  hr = UnlinkFromParents(Error(), section, type, kKsPrivilegeAssociationLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) {
    hr = creator->RemoveObjectPrivileges(type, kFolderTypePrivileges, std::size(kFolderTypePrivileges));
  }
  if (FAILED(hr)) section->Abort();
  return hr;
}

HRESULT CKSEDMEnvironment::RemoveProjectDefinition(IKSObject* definition, VARIANT_BOOL* allowed) {
  ComPtr<IKSObjectQuery> folders;
  HRESULT hr = KsQueryFoldersUsingProjectDefinition(*this, definition, &folders);
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = folders->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, folders.Get());
  if (count) {
    *allowed = VARIANT_FALSE;
    return Error().Raise(KSEDM_E_CANNOTREMOVEPROJECTDEFINITION);
  }
  if (FAILED(hr = CountParents(Error(), definition, kKsSubProjectDefinitionLink, &count))) return hr;
  if (count) {
    *allowed = VARIANT_FALSE;
    return Error().Raise(KSEDM_E_CANNOTREMOVESUBPROJECTDEFINITION);
  }
  IKSInternalSection* section = GetSection();
  hr = UnlinkChildren(Error(), section, definition, kKsSubProjectDefinitionLink);
  if (SUCCEEDED(hr)) hr = UnlinkChildren(Error(), section, definition, kKsProjectFolderTypeLink);
  std::unique_ptr<CPrivilegeCreator> creator;
  if (SUCCEEDED(hr)) hr = CPrivilegeCreator::Create(this, section, &creator);
  if (SUCCEEDED(hr)) hr = creator->RemoveObjectPrivileges(definition, kProjectDefinitionPrivileges, 1);
  if (FAILED(hr)) section->Abort();
  return hr;
}

}  // namespace edm
