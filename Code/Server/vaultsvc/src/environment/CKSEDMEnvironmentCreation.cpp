// Creating the vault's configuration objects through the environment.
//
// A configuration object is a new persistent object of its meta-store class, bound and named by its model class,
// linked under the environment's object by the link class of its kind and given the privileges that belong to it.
// The configuration is the vault administrators' business: creating it needs the caller to hold
// "_CONFIGURATION_CHANGE" on the vault's configuration root, checked before anything is made. Once the new
// persistent object exists, any failure marks the section's transaction for rollback, so that neither an
// unlinked object nor a linked one without its privileges can be committed.
//
// Search queries are no configuration: a user's own stored queries are filed under a link class of his own and
// need no right; a shared query needs "_GLOBALSEARCHQUERY_CREATE" on the configuration root (where the vault's
// roles are assigned, as for "_CONFIGURATION_CHANGE"), asked before the query is made, and its execute privilege
// is made in privileged mode, since its creator need not be one who may make privileges. A new navigation view's
// use privilege is granted to no role: until a role is given it, only unrestricted users can use the view.
//
// Reference types are also linked below the vault's root context, whose security encloses them. Extension mappings
// are ordered: a new one joins the environment's ordered collection of them rather than being linked bare.
#include "environment/CKSEDMEnvironment.h"

#include "doctype/KsDocTypeMakers.h"
#include "edm/KsModelCreation.h"
#include "folder/KsFolderMakers.h"
#include "reference/KsReferenceMakers.h"
#include "search/KsSearchMakers.h"
#include "selection/KsSelectionMakers.h"
#include "workflow/KsWorkflowMakers.h"
#include "worktemplate/KsWorkTemplateMakers.h"
#include "CKSPrivilegedAccess.h"
#include "privileges/CPrivilegeCreator.h"
#include "edm/KsConfigurationPrivileges.h"
#include "privileges/KsConfigurationChange.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsFoldNameIntoGuid.h"
#include "edm/KsPrivilegedAccess.h"
#include "KsModelIds.h"
#include "worktemplate/KsWorkTemplatePrivileges.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>

#include <memory>

namespace edm {

const char16_t CKSEDMEnvironment::kConfigurationPrivilege[] = u"_CONFIGURATION_CHANGE";

namespace {

// How a creation answers a null out pointer (the interface's two habits).
enum class NullOut { InvalidArg, Pointer };

// What a creation does after the model class made the object.
enum class Finish { None, GrantTypePrivileges };

// How the new object is filed below the environment: by its owning link, or added to the environment's (ordered)
// collection of its kind, which makes the same link and keeps the order.
enum class Filing { Link, Collection };

// Who may create an object of the kind: one who may change the vault's configuration, one who may create shared
// search queries, or any user (objects of his own).
enum class Right { Configuration, SharedQuery, Anyone };

struct CreationKind {
  const char16_t* className;  // the meta-store class of the new object
  NullOut nullOut;
  KsConfigurationMaker create;  // the maker of the room that holds the kind's class
  const GUID* link;     // the owning link under the environment's object
  const KsPrivilegeList* privileges;  // null: none
  Finish finish;
  HRESULT nameTaken;  // the creator's error for a name in use (0: the kind's creator is not in the server)
  const GUID* enclosure = nullptr;  // the link from the vault's root context object (null: none)
  Filing filing = Filing::Link;
  const KsPrivilegeList* morePrivileges = nullptr;  // a second category's privileges (null: none)
  Right right = Right::Configuration;
  bool perUser = false;  // link is the base of the caller's own link class (folded with his name)
  LONG privilegeOptions = -1;  // -1: kObjectPrivilegeOptions
  bool privilegedPrivileges = false;  // the privileges are made in the section's privileged mode
};

// Privileges made for a new object of a kind are found again when they exist and then granted to every role.
constexpr LONG kObjectPrivilegeOptions = CPrivilegeCreator::kReuse | CPrivilegeCreator::kGrantToAll;

constexpr const char16_t kCreateSharedQueryPrivilege[] = u"_GLOBALSEARCHQUERY_CREATE";

constexpr CreationKind kDocumentType{u"KSDocumentType", NullOut::Pointer,
                                     &KsMakeDocumentType,
                                     &kKsDocumentTypesLink, nullptr, Finish::GrantTypePrivileges,
                                     KSEDM_E_DOCUMENTTYPEALREADYEXISTS};
constexpr CreationKind kWorkflowDef{u"KSWorkflowDef", NullOut::Pointer,
                                    &KsMakeWorkflowDef,
                                    &kKsDefinitionEnvironmentLink, &kKsWorkflowDefPrivilegeList, Finish::None,
                                    KSEDM_E_WORKFLOWDEFALREADYEXISTS};
constexpr CreationKind kProjectDefinition{u"ICProjectDefinition", NullOut::Pointer,
                                          &KsMakeProjectDefinition,
                                          &kKsProjectDefinitionEnvironmentLink, &kKsProjectDefinitionPrivilegeList,
                                          Finish::None, KSEDM_E_PROJECTDEFINITIONALREADYEXISTS};
constexpr CreationKind kDocRefType{u"KSDocRefType", NullOut::InvalidArg,
                                   &KsMakeDocRefType, &kKsDocRefTypesLink,
                                   nullptr, Finish::None, KSEDM_E_DOCREFTYPEALREADYEXISTS,
                                   &kKsDocRefTypeEnclosureLink};
constexpr CreationKind kFolderType{u"KSFolderType", NullOut::Pointer,
                                   &KsMakeFolderType, &kKsFolderTypesLink,
                                   &kKsFolderTypeMasterPrivilegeList, Finish::None, KSEDM_E_FOLDERTYPEALREADYEXISTS,
                                   nullptr, Filing::Link, &kKsFolderTypePrivilegeList};
constexpr CreationKind kExtensionMapping{u"KsExtensionMapping", NullOut::InvalidArg,
                                         &KsMakeExtensionMapping,
                                         &kKsExtensionMappingsLink, nullptr, Finish::None,
                                         KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS, nullptr, Filing::Collection};
constexpr CreationKind kWorkPackageTemplate{
    u"KSWorkPackageTemplate", NullOut::InvalidArg,
    &KsMakeWorkPackageTemplate, &kKsWorkPackageTemplatesLink,
    &kKsWorkPackageTemplatePrivilegeList, Finish::None, KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS};
constexpr CreationKind kPropertyDefCollection{
    u"KSStoredPropertyDefCollection", NullOut::InvalidArg,
    &KsMakeStoredPropertyDefCollection,
    &kKsPropertyDefCollectionsLink, nullptr, Finish::None, KSEDM_E_SPDCALREADYEXISTS};
constexpr CreationKind kReport{u"KSReport", NullOut::Pointer, &KsMakeReport,
                               &kKsReportsLink, &kKsReportPrivilegeList, Finish::None, KSEDM_E_REPORTALREADYEXISTS};
constexpr CreationKind kNavigationView{u"KSNavigationView", NullOut::Pointer,
                                       &KsMakeNavigationView,
                                       &kKsNavigationViewsLink, &kKsNavigationViewPrivilegeList, Finish::None,
                                       KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, &kKsNavigationViewEnclosureLink,
                                       Filing::Link, nullptr, Right::Configuration, false, 0};
constexpr CreationKind kStoredSearchQuery{u"KSStoredSearchQuery", NullOut::InvalidArg,
                                          &KsMakeStoredSearchQuery,
                                          &kKsStoredSearchQueriesLink, nullptr, Finish::None,
                                          KSEDM_E_SEARCHQUERYALREADYEXISTS, nullptr, Filing::Link, nullptr,
                                          Right::Anyone, true};
constexpr CreationKind kGlobalSearchQuery{u"KSGlobalSearchQuery", NullOut::Pointer,
                                          &KsMakeGlobalSearchQuery,
                                          &kKsGlobalSearchQueriesLink, &kKsGlobalSearchQueryPrivilegeList,
                                          Finish::None, KSEDM_E_SEARCHQUERYALREADYEXISTS,
                                          &kKsGlobalSearchQueryEnclosureLink, Filing::Link, nullptr,
                                          Right::SharedQuery, false, CPrivilegeCreator::kGrantToAll, true};
constexpr CreationKind kFolderSearchQuery{
    u"KSFolderSearchQuery", NullOut::Pointer,
    &KsMakeStoredFolderSearchQuery,
    &kKsStoredFolderSearchQueriesLink, nullptr, Finish::None, KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS, nullptr,
    Filing::Link, nullptr, Right::Anyone, true};

// Meta-store items: the name base and name-counter class of an unnamed item.
struct MetaStoreItem {
  const char16_t* baseName;
  GUID counter;
};
constexpr MetaStoreItem kPropertySetItem{u"PropertySet",
                                         {0x04750717, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}};
constexpr MetaStoreItem kLogicExtensionItem{u"LogicExtension",
                                            {0x04750716, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}};
constexpr MetaStoreItem kUIExtensionItem{u"UIExtension",
                                         {0x04750718, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}}};

}  // namespace

HRESULT CKSEDMEnvironment::NeedConfigurationRight() {
  IInternalKSObject2* root = PersistentObject();
  if (!root) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  return KsCheckConfigurationChange(*this);
}

HRESULT CKSEDMEnvironment::CheckCreationRight(const void* kindAddress) {
  const CreationKind& kind = *static_cast<const CreationKind*>(kindAddress);
  switch (kind.right) {
    case Right::Configuration:
      return NeedConfigurationRight();
    case Right::SharedQuery: {
      IInternalKSObject2* root = PersistentObject();
      if (!root) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
      return CheckPrivilegeOn(root, kCreateSharedQueryPrivilege, 0, KSEDM_E_NOPRIVILEGETOCREATEGSQ);
    }
    case Right::Anyone:
      return S_OK;
  }
  return Error().Raise(E_UNEXPECTED);
}

HRESULT CKSEDMEnvironment::OwningLink(const void* kindAddress, GUID* link) {
  const CreationKind& kind = *static_cast<const CreationKind*>(kindAddress);
  *link = *kind.link;
  if (!kind.perUser) return S_OK;
  IKSInternalSection* section = GetSection();
  BStr user;
  HRESULT hr = section->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  return KsFoldNameIntoGuid(Error(), user.Get() ? user.Get() : u"", link);
}

HRESULT CKSEDMEnvironment::CreateConfigurationObject(const void* kindAddress, const OLECHAR* name, IDispatch** out,
                                                     bool checkRight) {
  const CreationKind& kind = *static_cast<const CreationKind*>(kindAddress);
  if (!out) return Error().Raise(kind.nullOut == NullOut::Pointer ? E_POINTER : E_INVALIDARG);
  *out = nullptr;
  HRESULT hr = NeedMetaStore();
  if (FAILED(hr)) return hr;
  IInternalKSObject2* environment = PersistentObject();
  IKSInternalSection* section = GetSection();
  if (!environment || !section) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  if (checkRight && FAILED(hr = CheckCreationRight(kindAddress))) return hr;
  GUID link{};
  if (FAILED(hr = OwningLink(kindAddress, &link))) return hr;
  // A name in use is refused before anything is made; the creator's own check stays the last word.
  if (FAILED(hr = CheckNameFree(link, name, kind.nameTaken))) return hr;
  ComPtr<IKSClass> cls;
  BStr className(kind.className);
  if (!className.Get()) return Error().Raise(E_OUTOFMEMORY);
  hr = metaStore_->GetClass(className.Get(), &cls);
  if (SUCCEEDED(hr) && !cls) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  ComPtr<IKSObject> object;
  hr = section->CreateObject(cls.Get(), 0, &object);
  if (SUCCEEDED(hr) && !object) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section);

  // From here on the vault holds the new object: nothing of it may be committed unless the whole creation is.
  ComPtr<IDispatch> made;
  hr = kind.create(Error(), Module(), object.Get(), environment, name, &made);
  if (SUCCEEDED(hr) && !made) hr = Error().Raise(E_UNEXPECTED);
  if (SUCCEEDED(hr) && kind.enclosure) hr = EncloseInRootContext(object.Get(), *kind.enclosure);
  if (SUCCEEDED(hr)) hr = FileUnderEnvironment(kindAddress, link, object.Get(), made.Get());
  if (SUCCEEDED(hr) && kind.privileges) hr = MakeKindPrivileges(kindAddress, object.Get());
  if (SUCCEEDED(hr) && kind.morePrivileges) hr = CreateObjectPrivileges(object.Get(), *kind.morePrivileges);
  if (SUCCEEDED(hr) && kind.finish == Finish::GrantTypePrivileges) hr = GrantDocumentTypePrivileges(1, object.Get());
  if (FAILED(hr)) {
    section->Abort();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSEDMEnvironment::MakeKindPrivileges(const void* kindAddress, IKSObject* object) {
  const CreationKind& kind = *static_cast<const CreationKind*>(kindAddress);
  const LONG options = kind.privilegeOptions < 0 ? kObjectPrivilegeOptions : kind.privilegeOptions;
  if (!kind.privilegedPrivileges) return CreateObjectPrivileges(object, *kind.privileges, options);
  CKSPrivilegedAccess privileged(Error());
  HRESULT hr = privileged.Enter(GetSection());
  if (SUCCEEDED(hr)) hr = CreateObjectPrivileges(object, *kind.privileges, options);
  return hr;
}

HRESULT CKSEDMEnvironment::FileUnderEnvironment(const void* kindAddress, REFGUID link, IKSObject* object,
                                                IDispatch* made) {
  const CreationKind& kind = *static_cast<const CreationKind*>(kindAddress);
  if (kind.filing == Filing::Link) {
    IInternalKSObject2* environment = PersistentObject();
    return AsEnvironment(
        [&] { return Error().TakeOverFailure(environment->AddRelation(nullptr, object, link, 1), environment); });
  }
  ComPtr<IDispatch> collection;
  HRESULT hr = get_ExtensionMappings(&collection);
  if (FAILED(hr)) return hr;
  ComPtr<IKSTableViewCollection> items;
  hr = Error().Ask(collection.Get(), IID_IKSTableViewCollection, items.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue item;
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = made;
  made->AddRef();
  VariantValue none;
  return Error().TakeOverFailure(items->Add(item.Get(), none.Get(), none.Get(), none.Get()), items.Get());
}

HRESULT CKSEDMEnvironment::AsEnvironment(const std::function<HRESULT()>& work) {
  return KsInPrivilegedAccess(*this, GetSection(), PersistentObject(), work);
}

HRESULT CKSEDMEnvironment::EncloseInRootContext(IKSObject* object, REFGUID link) {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  hr = section->get_RootObject(&root);
  if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  return Error().TakeOverFailure(root->AddRelation(nullptr, object, link, 0), root.Get());
}

HRESULT CKSEDMEnvironment::CheckNameFree(REFGUID link, const OLECHAR* name, HRESULT taken) {
  if (!name || !*name || !taken) return S_OK;
  IInternalKSObject2* root = PersistentObject();
  BStr text(name);
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  LONG internal = 0, display = 0;
  HRESULT hr = root->HasChildWithInternalName(link, text.Get(), 0, nullptr, &internal);
  if (SUCCEEDED(hr)) hr = root->HasChildWithDisplayName(link, text.Get(), 0, nullptr, &display);
  if (FAILED(hr)) return Error().TakeOver(hr, root);
  return internal || display ? Error().Raise(taken, 0, name) : S_OK;
}

HRESULT CKSEDMEnvironment::CreateObjectPrivileges(IUnknown* object, const KsPrivilegeList& list, LONG options) {
  if (options < 0) options = kObjectPrivilegeOptions;
  std::unique_ptr<CPrivilegeCreator> creator;
  HRESULT hr = CPrivilegeCreator::Create(this, GetSection(), &creator);
  for (size_t i = 0; SUCCEEDED(hr) && i < list.count; ++i) {
    hr = creator->CreatePrivilege(list.descriptors[i], object, list.category, options, nullptr);
  }
  return hr;
}

HRESULT CKSEDMEnvironment::EnsureObjectPrivileges(IUnknown* object, const KsPrivilegeList& list) {
  if (!object) return Error().Raise(E_INVALIDARG);
  return CreateObjectPrivileges(object, list);
}

HRESULT CKSEDMEnvironment::NewDocumentType(BSTR name, IDispatch** type) {
  return CreateConfigurationObject(&kDocumentType, name, type);
}
HRESULT CKSEDMEnvironment::NewSystemDocumentType(const OLECHAR* name, IDispatch** type) {
  return CreateConfigurationObject(&kDocumentType, name, type, false);
}
HRESULT CKSEDMEnvironment::NewSystemStoredPropertyDefCollection(const OLECHAR* name, IDispatch** collection) {
  return CreateConfigurationObject(&kPropertyDefCollection, name, collection, false);
}
HRESULT CKSEDMEnvironment::NewWorkflowDef(BSTR name, IDispatch** definition) {
  return CreateConfigurationObject(&kWorkflowDef, name, definition);
}
HRESULT CKSEDMEnvironment::NewICProjectDefinition(BSTR name, IDispatch** definition) {
  return CreateConfigurationObject(&kProjectDefinition, name, definition);
}
HRESULT CKSEDMEnvironment::NewDocRefType(BSTR name, IDispatch** type) {
  return CreateConfigurationObject(&kDocRefType, name, type);
}
HRESULT CKSEDMEnvironment::NewFolderType(BSTR name, IDispatch** type) {
  return CreateConfigurationObject(&kFolderType, name, type);
}
HRESULT CKSEDMEnvironment::NewExtensionMapping(BSTR name, IDispatch** mapping) {
  if (!name) {
    if (mapping) *mapping = nullptr;
    return Error().Raise(E_INVALIDARG);
  }
  return CreateConfigurationObject(&kExtensionMapping, name, mapping);
}
HRESULT CKSEDMEnvironment::NewNavigationView(BSTR name, IDispatch** view) {
  return CreateConfigurationObject(&kNavigationView, name, view);
}
HRESULT CKSEDMEnvironment::NewSystemNavigationView(const OLECHAR* name, IDispatch** view) {
  return CreateConfigurationObject(&kNavigationView, name, view, false);
}
HRESULT CKSEDMEnvironment::NewStoredPropertyDefCollection(BSTR name, IDispatch** collection) {
  return CreateConfigurationObject(&kPropertyDefCollection, name, collection);
}
HRESULT CKSEDMEnvironment::NewStoredSearchQuery(BSTR name, IDispatch** query) {
  return CreateConfigurationObject(&kStoredSearchQuery, name, query);
}
HRESULT CKSEDMEnvironment::NewGlobalSearchQuery(BSTR name, IDispatch** query) {
  return CreateConfigurationObject(&kGlobalSearchQuery, name, query);
}
HRESULT CKSEDMEnvironment::NewReport(BSTR name, IDispatch** report) {
  return CreateConfigurationObject(&kReport, name, report);
}
HRESULT CKSEDMEnvironment::NewWorkPackageTemplate(BSTR name, IDispatch** workPackageTemplate) {
  return CreateConfigurationObject(&kWorkPackageTemplate, name, workPackageTemplate);
}
HRESULT CKSEDMEnvironment::NewStoredFolderSearchQuery(BSTR name, IDispatch** query) {
  return CreateConfigurationObject(&kFolderSearchQuery, name, query);
}

// ---- Items the meta store makes itself

HRESULT CKSEDMEnvironment::MetaStoreItemName(BSTR name, const void* itemAddress, BStr& chosen) {
  const MetaStoreItem& item = *static_cast<const MetaStoreItem*>(itemAddress);
  if (name && *name) {
    chosen = BStr(name);
    return chosen.Get() ? S_OK : Error().Raise(E_OUTOFMEMORY);
  }
  BStr base(item.baseName);
  if (!base.Get()) return Error().Raise(E_OUTOFMEMORY);
  IInternalKSObject2* root = PersistentObject();
  if (!root) return Error().Raise(KSEDM_E_ENVIRONMENTNOTINITIALIZED);
  return Error().TakeOverFailure(root->MakeUniqueName(item.counter, base.Get(), &chosen), root);
}

HRESULT CKSEDMEnvironment::NewPropertySet(BSTR name, IDispatch** set) {
  if (!set) return Error().Raise(E_INVALIDARG);
  *set = nullptr;
  HRESULT hr = NeedMetaStore();
  if (SUCCEEDED(hr)) hr = NeedConfigurationRight();
  BStr chosen;
  if (SUCCEEDED(hr)) hr = MetaStoreItemName(name, &kPropertySetItem, chosen);
  if (FAILED(hr)) return hr;
  ComPtr<IKSPropertySet> made;
  hr = metaStore_->AddPropertySet(chosen.Get(), &made);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore_.Get());
  *set = made.Detach();
  return S_OK;
}

HRESULT CKSEDMEnvironment::NewLogicExtension(BSTR progId, IDispatch** extension) {
  if (!extension) return Error().Raise(E_INVALIDARG);
  *extension = nullptr;
  HRESULT hr = NeedMetaStore();
  if (SUCCEEDED(hr)) hr = NeedConfigurationRight();
  BStr chosen;
  if (SUCCEEDED(hr)) hr = MetaStoreItemName(progId, &kLogicExtensionItem, chosen);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(metaStore_->AddLogicExtension(chosen.Get(), extension), metaStore_.Get());
}

HRESULT CKSEDMEnvironment::NewUIExtension(BSTR progId, IDispatch** extension) {
  if (!extension) return Error().Raise(E_INVALIDARG);
  *extension = nullptr;
  HRESULT hr = NeedMetaStore();
  if (SUCCEEDED(hr)) hr = NeedConfigurationRight();
  BStr chosen;
  if (SUCCEEDED(hr)) hr = MetaStoreItemName(progId, &kUIExtensionItem, chosen);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(metaStore_->AddUIExtension(chosen.Get(), extension), metaStore_.Get());
}

HRESULT CKSEDMEnvironment::NewLookupList(BSTR name, IDispatch** list) {
  if (list) *list = nullptr;
  HRESULT hr = NeedMetaStore();
  if (SUCCEEDED(hr)) hr = NeedConfigurationRight();
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(metaStore_->AddLookupList(name, list), metaStore_.Get());
}

}  // namespace edm
