// The environment's collections of configuration objects and its default objects.
//
// Each collection is the object layer's live table view of the environment's children over one link class, typed to
// the kind's interface, with the kind's property set as columns. The collections of kinds with deletion rules are
// advised with the kind's tag, so that the environment answers their add and remove checks
// (CKSEDMEnvironmentEvents.cpp). The defaults are single children over link classes of their own.
#include "environment/CKSEDMEnvironment.h"

#include "CKSCollectionEventSink.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "KsModelIds.h"
#include "workflow/KsWorkflowIds.h"

#include <Com/BStr.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

namespace edm {

namespace {

// How a collection getter answers a null out pointer (the interface's two habits).
enum class NullOut { InvalidArg, Pointer };
// No event tag: the collection is not advised.
constexpr LONG kNotAdvised = -1;
// Fill options of the object layer's child table views.
constexpr LONG kFillRows = -3;
constexpr LONG kFillOrdered = -1;
// New items of a collection are owned by the environment.
constexpr LONG kOwningLink = 1;

struct CollectionKind {
  const GUID* link;
  const GUID* order;  // null: none
  const IID* item;
  const char16_t* columns;  // null: none
  LONG tag;
  NullOut nullOut;
  LONG fill;
  bool perUser = false;  // link is the base of the caller's own link class (folded with his name)
};

constexpr CollectionKind kDocumentTypes{&kKsDocumentTypesLink, nullptr, &kKsDocumentTypeIid,
                                        u"KSDocumentTypePropertySet", CKSEDMEnvironment::kDocumentTypesTag,
                                        NullOut::InvalidArg, kFillRows};
constexpr CollectionKind kExtensionMappings{&kKsExtensionMappingsLink, &kKsExtensionMappingOrderLink,
                                            &kKsExtensionMappingIid, nullptr, kNotAdvised, NullOut::InvalidArg,
                                            kFillOrdered};
constexpr CollectionKind kNavigationViews{&kKsNavigationViewsLink, nullptr, &kKsNavigationViewIid,
                                          u"KSNavigationViewPropertySet", CKSEDMEnvironment::kNavigationViewsTag,
                                          NullOut::Pointer, kFillRows};
constexpr CollectionKind kPropertyDefCollections{&kKsPropertyDefCollectionsLink, nullptr,
                                                 &kKsStoredPropertyDefCollectionIid, nullptr,
                                                 CKSEDMEnvironment::kPropertyDefCollectionsTag, NullOut::InvalidArg,
                                                 kFillRows};
constexpr CollectionKind kWorkPackageTemplates{&kKsWorkPackageTemplatesLink, nullptr, &kKsWorkPackageTemplateIid,
                                               u"KSWorkPackageTemplatePropertySet",
                                               CKSEDMEnvironment::kWorkPackageTemplatesTag, NullOut::InvalidArg,
                                               kFillRows};
constexpr CollectionKind kDocRefTypes{&kKsDocRefTypesLink, nullptr, &kKsDocRefTypeIid, u"KSDocRefTypePropertySet",
                                      CKSEDMEnvironment::kDocRefTypesTag, NullOut::InvalidArg, kFillRows};
constexpr CollectionKind kReports{&kKsReportsLink, nullptr, &kKsReportIid, u"KSReportPropertySet",
                                  CKSEDMEnvironment::kReportsTag, NullOut::Pointer, kFillRows};
constexpr CollectionKind kGlobalSearchQueries{&kKsGlobalSearchQueriesLink, nullptr, &kKsGlobalSearchQueryIid,
                                              u"KSStoredSearchQueryPropertySet",
                                              CKSEDMEnvironment::kGlobalSearchQueriesTag, NullOut::Pointer,
                                              kFillRows};
// A user's own search queries: each user lists only those filed under his own link class.
constexpr CollectionKind kStoredSearchQueries{&kKsStoredSearchQueriesLink, nullptr, &kKsStoredSearchQueryIid,
                                              u"KSStoredSearchQueryPropertySet", kNotAdvised, NullOut::InvalidArg,
                                              kFillRows, true};
constexpr CollectionKind kFolderSearchQueries{&kKsStoredFolderSearchQueriesLink, nullptr,
                                              &kKsStoredFolderSearchQueryIid, u"KSFolderSearchQueryPropertySet",
                                              kNotAdvised, NullOut::InvalidArg, kFillRows, true};
constexpr CollectionKind kWorkflowDefs{&kKsDefinitionEnvironmentLink, nullptr, &IID_IKSWorkflowDef,
                                       u"KSWorkflowDefPropertySet", CKSEDMEnvironment::kWorkflowDefsTag,
                                       NullOut::Pointer, kFillRows};
constexpr CollectionKind kPrivileges{&kKsEnvironmentPrivilegesLink, nullptr, &IID_IKSPrivilege2,
                                     u"PrivilegePropertySet", CKSEDMEnvironment::kPrivilegesTag, NullOut::Pointer,
                                     kFillRows};
constexpr CollectionKind kFolderTypes{&kKsFolderTypesLink, nullptr, &kFolderTypeIid, u"KSFolderTypePropertySet",
                                      CKSEDMEnvironment::kFolderTypesTag, NullOut::Pointer, kFillRows};
constexpr CollectionKind kProjectDefinitions{&kKsProjectDefinitionEnvironmentLink, nullptr,
                                             &IID_IICProjectDefinition, u"ICProjectDefinitionPropertySet",
                                             CKSEDMEnvironment::kProjectDefinitionsTag, NullOut::Pointer, kFillRows};

}  // namespace

HRESULT CKSEDMEnvironment::ChildCollection(const void* kindAddress, IDispatch** out) {
  const CollectionKind& kind = *static_cast<const CollectionKind*>(kindAddress);
  if (!out) return Error().Raise(kind.nullOut == NullOut::Pointer ? E_POINTER : E_INVALIDARG);
  *out = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* parent = PersistentObject();
  if (!parent) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IKSPropertySet> columns;
  if (kind.columns) {
    hr = metaStore_->GetPropertySet(BStr(kind.columns).Get(), &columns);
    if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  }
  GUID link = *kind.link;
  if (kind.perUser) {
    BStr user;
    IKSInternalSection* section = GetSection();
    if (FAILED(hr = section->get_User(&user))) return Error().TakeOver(hr, section);
    if (FAILED(hr = KsFoldNameIntoGuid(Error(), user.Get() ? user.Get() : u"", &link))) return hr;
  }
  ComPtr<IUnknown> view;
  hr = parent->GetChildrenTable(link, kind.order ? *kind.order : GUID_NULL, *kind.item, kOwningLink,
                                columns.Get(), kind.fill, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, parent);
  ComPtr<IKSTableViewCollection> collection;
  hr = Error().Ask(view.Get(), IID_IKSTableViewCollection, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && kind.tag != kNotAdvised) {
    hr = KsAdviseCollectionEvents(Error(), kind.tag, *kind.item, static_cast<IKSEventSinkHost*>(this),
                                  collection.Get());
  }
  if (FAILED(hr)) return hr;
  *out = collection.Detach();
  return S_OK;
}

HRESULT CKSEDMEnvironment::get_DocumentTypes(IDispatch** types) { return ChildCollection(&kDocumentTypes, types); }
HRESULT CKSEDMEnvironment::get_ExtensionMappings(IDispatch** mappings) {
  return ChildCollection(&kExtensionMappings, mappings);
}
HRESULT CKSEDMEnvironment::get_NavigationViews(IDispatch** views) { return ChildCollection(&kNavigationViews, views); }
HRESULT CKSEDMEnvironment::get_StoredPropertyDefCollections(IDispatch** collections) {
  return ChildCollection(&kPropertyDefCollections, collections);
}
HRESULT CKSEDMEnvironment::get_WorkPackageTemplates(IDispatch** templates) {
  return ChildCollection(&kWorkPackageTemplates, templates);
}
HRESULT CKSEDMEnvironment::get_DocRefTypes(IDispatch** types) { return ChildCollection(&kDocRefTypes, types); }
HRESULT CKSEDMEnvironment::get_Reports(IDispatch** reports) { return ChildCollection(&kReports, reports); }
HRESULT CKSEDMEnvironment::get_GlobalSearchQueries(IDispatch** queries) {
  return ChildCollection(&kGlobalSearchQueries, queries);
}
HRESULT CKSEDMEnvironment::get_StoredSearchQueries(IDispatch** queries) {
  return ChildCollection(&kStoredSearchQueries, queries);
}
HRESULT CKSEDMEnvironment::get_FolderSearchQueries(IDispatch** queries) {
  return ChildCollection(&kFolderSearchQueries, queries);
}
HRESULT CKSEDMEnvironment::get_WorkflowDefs(IDispatch** definitions) {
  return ChildCollection(&kWorkflowDefs, definitions);
}
HRESULT CKSEDMEnvironment::get_PrivilegeCollection(IDispatch** privileges) {
  return ChildCollection(&kPrivileges, privileges);
}
HRESULT CKSEDMEnvironment::get_FolderTypes(IDispatch** types) { return ChildCollection(&kFolderTypes, types); }
HRESULT CKSEDMEnvironment::get_ProjectDefinitions(IDispatch** definitions) {
  return ChildCollection(&kProjectDefinitions, definitions);
}

// ---- Default objects

HRESULT CKSEDMEnvironment::DefaultChild(REFGUID link, REFIID iid, HRESULT none, IDispatch** out) {
  *out = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* parent = PersistentObject();
  if (!parent) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IKSObject> child;
  hr = parent->GetUniqueChild(link, &child);
  if (hr == KSOM_E_CANNOTGETUNIQUECHILD) {
    Error().ClearErrorInfo();
    return FAILED(none) ? Error().Raise(none) : none;
  }
  if (SUCCEEDED(hr) && !child) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, parent);
  ComPtr<IDispatch> model;
  hr = child->GetTypedObject(&model);
  if (FAILED(hr)) return Error().TakeOver(hr, child.Get());
  return Error().Ask(model.Get(), iid, out);
}

HRESULT CKSEDMEnvironment::ReplaceDefault(REFGUID link, IDispatch* object, bool abortOnFailure) {
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* parent = PersistentObject();
  IKSInternalSection* section = GetSection();
  if (!parent || !section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  ComPtr<IKSObject> child;
  if (object) {
    ComPtr<IUnknown> persistent;
    hr = ::KsGetPersistentObjectOf(Error(), object, &persistent);
    if (SUCCEEDED(hr)) hr = Error().Ask(persistent.Get(), IID_IKSObject, child.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
  }
  hr = parent->RemoveUniqueChild(link);
  if (FAILED(hr)) return Error().TakeOver(hr, parent);
  if (child) {
    hr = parent->AddRelation(nullptr, child.Get(), link, 0);
    if (FAILED(hr)) {
      // The old default is gone already: the transaction must not keep a vault without one.
      if (abortOnFailure) section->Abort();
      return Error().TakeOver(hr, parent);
    }
  }
  return S_OK;
}

HRESULT CKSEDMEnvironment::get_DefaultDocumentType(IDispatch** type) {
  if (!type) return Error().Raise(E_INVALIDARG);
  return DefaultChild(kKsDefaultDocumentTypeLink, kKsDocumentTypeIid, KSEDM_E_NODEFAULTDOCTYPE, type);
}

HRESULT CKSEDMEnvironment::putref_DefaultDocumentType(IDispatch* type) {
  if (!type) return Error().Raise(E_INVALIDARG);
  return ReplaceDefault(kKsDefaultDocumentTypeLink, type, true);
}

HRESULT CKSEDMEnvironment::get_DefaultStoredPropertyDefCollection(IDispatch** collection) {
  if (!collection) return Error().Raise(E_POINTER);
  return DefaultChild(kKsDefaultPropertyDefCollectionLink, kKsStoredPropertyDefCollectionIid,
                      KSEDM_E_NODEFAULTSPDC, collection);
}

HRESULT CKSEDMEnvironment::putref_DefaultStoredPropertyDefCollection(IDispatch* collection) {
  return ReplaceDefault(kKsDefaultPropertyDefCollectionLink, collection, false);
}

// The field-path definitions: none is no error. Their interface is the meta store's field-path definition's.
HRESULT CKSEDMEnvironment::get_FieldPathDefinition(IDispatch** definition) {
  if (!definition) return Error().Raise(E_INVALIDARG);
  return DefaultChild(kKsCurrentFieldPathDefinitionLink, IID_IDispatch, S_OK, definition);
}

HRESULT CKSEDMEnvironment::get_FieldPathDefinition2(IDispatch** definition) {
  if (!definition) return Error().Raise(E_INVALIDARG);
  return DefaultChild(kKsTemporaryFieldPathDefinitionLink, IID_IDispatch, S_OK, definition);
}

}  // namespace edm
