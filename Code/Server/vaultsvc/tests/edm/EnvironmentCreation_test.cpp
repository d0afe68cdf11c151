// Creating configuration objects through the environment of a vault with the document model's schema: each kind
// linked under the environment with the privileges that belong to it (reference types enclosed by the root context,
// mappings in their ordered list), the workflow states' per-type privileges,
// the meta store's own items, the argument checks, an account without the right to change the configuration, each
// user's own search queries, the right to create shared ones, and a creation that fails halfway leaving nothing
// behind.
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using edm::CKSEDMEnvironment;

using EnvironmentCreation = EnvironmentModelTest;

using Creation = std::function<HRESULT(IKSEDMEnvironment16*, BSTR, IDispatch**)>;

struct BuiltKind {
  const char* what;
  Creation create;
  GUID link;
  std::vector<std::u16string> privileges;  // keys before the object's name is joined to them
  HRESULT duplicate;
  // Types own a schema class of their name: kinds of types need names of their own.
  std::u16string name = u"Plant";
};

std::vector<BuiltKind> BuiltKinds() {
  return {
      {"document type", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewDocumentType(n, o); },
       kKsDocumentTypesLink, {u"_DOCUMENT_EDIT", u"_DOCUMENT_TYPE_CREATE"}, KSEDM_E_DOCUMENTTYPEALREADYEXISTS},
      {"workflow definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewWorkflowDef(n, o); },
       kKsDefinitionEnvironmentLink,
       {u"_CONFIGURABLE_WORKFLOW_REASSIGN", u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN",
        u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_FROM_SCRIPT"},
       KSEDM_E_WORKFLOWDEFALREADYEXISTS},
      {"project definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewICProjectDefinition(n, o); },
       kKsProjectDefinitionEnvironmentLink, {u"_PROJECT_WORKFLOW_REROUTE_WITHIN"},
       KSEDM_E_PROJECTDEFINITIONALREADYEXISTS},
      {"folder type", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewFolderType(n, o); },
       kKsFolderTypesLink,
       {u"_MASTERMANAGEMENT_IMPORT_RUN", u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS",
        u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE", u"_FOLDER_CLEAN_SHAREDFOLDER",
        u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT"},
       KSEDM_E_FOLDERTYPEALREADYEXISTS, u"Site"},
      {"reference type", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewDocRefType(n, o); },
       kKsDocRefTypesLink, {}, KSEDM_E_DOCREFTYPEALREADYEXISTS, u"Cites"},
      {"extension mapping",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewExtensionMapping(n, o); },
       kKsExtensionMappingsLink, {}, KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS},
      {"work-area template",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewWorkPackageTemplate(n, o); },
       kKsWorkPackageTemplatesLink,
       {u"PRIVILEGE_WF_REVOKEWORKFLOW", u"PRIVILEGE_WF_RELEASEWORKFLOW", u"PRIVILEGE_WF_REVOKEREASSIGNWORKFLOW",
        u"PRIVILEGE_WF_RELEASEREASSIGNWORKFLOW", u"PRIVILEGE_DOCUMENT_ASSIGNWA", u"_WORKAREA_EDIT"},
       KSEDM_E_WORKPACKAGETEMPLATEALREADYEXISTS, u"Crew"},
      {"property-definition collection",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewStoredPropertyDefCollection(n, o); },
       kKsPropertyDefCollectionsLink, {}, KSEDM_E_SPDCALREADYEXISTS, u"Columns"},
      {"report", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewReport(n, o); }, kKsReportsLink,
       {u"PRIVILEGE_REPORT_EXECUTE"}, KSEDM_E_REPORTALREADYEXISTS, u"Listing"},
      {"navigation view",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewNavigationView(n, o); },
       kKsNavigationViewsLink, {u"PRIVILEGE_NAVIGATIONVIEW_USE"}, KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, u"Browse"},
      {"shared search query",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewGlobalSearchQuery(n, o); },
       kKsGlobalSearchQueriesLink, {u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE"}, KSEDM_E_SEARCHQUERYALREADYEXISTS,
       u"Recent"},
  };
}

TEST_F(EnvironmentCreation, EachKindIsLinkedUnderTheEnvironmentWithItsPrivileges) {
  ComPtr<IKSObject> role = NewRole(u"Editors");
  ASSERT_TRUE(role);
  for (const BuiltKind& kind : BuiltKinds()) {
    SCOPED_TRACE(kind.what);
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, kind.create(environment_.Get(), BStr(kind.name.c_str()), &made)) << Text();
    ASSERT_TRUE(made);
    ComPtr<IKSObject> object = Child(root_.Get(), kind.link, kind.name);
    ASSERT_TRUE(object);
    EXPECT_EQ(PersistentOf(made.Get()).Get(), object.Get());
    for (const std::u16string& key : kind.privileges) {
      EXPECT_TRUE(HasPrivilege(key + u"_" + kind.name)) << WideToUtf8(key);
    }
  }
  // The definitions' privileges are granted to every role; a document type's copies are granted by the workflow
  // states (below), not to roles.
  EXPECT_TRUE(Holds(role.Get(), u"_CONFIGURABLE_WORKFLOW_REASSIGN_Plant"));
  EXPECT_TRUE(Holds(role.Get(), u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Plant"));
  EXPECT_FALSE(Holds(role.Get(), u"_DOCUMENT_EDIT_Plant"));
  // A folder type's privileges too: no role is shut out of the new type's folders.
  EXPECT_TRUE(Holds(role.Get(), u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE_Site"));
  EXPECT_TRUE(Holds(role.Get(), u"_MASTERMANAGEMENT_IMPORT_RUN_Site"));
  // A shared query may be executed by every role; a navigation view is used by no role until one is given it.
  EXPECT_TRUE(Holds(role.Get(), u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Recent"));
  EXPECT_FALSE(Holds(role.Get(), u"PRIVILEGE_NAVIGATIONVIEW_USE_Browse"));
  role.Reset();  // the section ends with its last object
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  for (const BuiltKind& kind : BuiltKinds()) EXPECT_TRUE(Child(root_.Get(), kind.link, kind.name)) << kind.what;
  // A reference type is enclosed by the vault's root context as well; a mapping is an item of the ordered list.
  ComPtr<IKSObject> referenceType = Child(root_.Get(), kKsDocRefTypesLink, u"Cites");
  ASSERT_TRUE(referenceType);
  LONG enclosures = 0;
  ASSERT_EQ(S_OK, referenceType->GetParentCount(kKsDocRefTypeEnclosureLink, &enclosures)) << Text();
  EXPECT_EQ(1, enclosures);
  // So are navigation views and shared queries.
  for (auto [link, name, enclosure] :
       {std::tuple{kKsNavigationViewsLink, u"Browse", kKsNavigationViewEnclosureLink},
        std::tuple{kKsGlobalSearchQueriesLink, u"Recent", kKsGlobalSearchQueryEnclosureLink}}) {
    ComPtr<IKSObject> enclosed = Child(root_.Get(), link, name);
    ASSERT_TRUE(enclosed);
    enclosures = 0;
    ASSERT_EQ(S_OK, enclosed->GetParentCount(enclosure, &enclosures)) << Text();
    EXPECT_EQ(1, enclosures);
  }
  ComPtr<IDispatch> mappings;
  ASSERT_EQ(S_OK, environment_->get_ExtensionMappings(&mappings)) << Text();
  ComPtr<IKSTableViewCollection> ordered = As<IKSTableViewCollection>(mappings.Get(), IID_IKSTableViewCollection);
  ASSERT_TRUE(ordered);
  LONG count = 0;
  ASSERT_EQ(S_OK, ordered->get_Count(&count)) << Text();
  EXPECT_EQ(1, count);
}

TEST_F(EnvironmentCreation, ANameInUseIsRefusedBeforeAnythingIsMade) {
  for (const BuiltKind& kind : BuiltKinds()) {
    SCOPED_TRACE(kind.what);
    {
      ComPtr<IDispatch> made;  // let go before the section ends
      ASSERT_EQ(S_OK, kind.create(environment_.Get(), BStr(kind.name.c_str()), &made)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    LONG before = -1, after = -1;
    ASSERT_EQ(S_OK, root_->GetChildCount(kind.link, &before));
    std::u16string lower = kind.name;
    lower[0] = static_cast<char16_t>(lower[0] - u'A' + u'a');
    for (const std::u16string& taken : {kind.name, lower}) {
      ComPtr<IDispatch> twin;
      EXPECT_EQ(kind.duplicate, kind.create(environment_.Get(), BStr(taken.c_str()), &twin)) << WideToUtf8(taken);
      EXPECT_FALSE(twin);
    }
    // Nothing was made: the section's other work commits.
    EXPECT_EQ(S_OK, section_->Commit()) << Text();
    ASSERT_EQ(S_OK, root_->GetChildCount(kind.link, &after));
    EXPECT_EQ(before, after);
    ASSERT_NO_FATAL_FAILURE(EndSection(false));
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
}

// A workflow state that grants a document privilege grants the new type's copy of it as well.
TEST_F(EnvironmentCreation, ANewDocumentTypesPrivilegesFollowTheWorkflowStates) {
  ComPtr<IDispatch> definition;
  ASSERT_EQ(S_OK, environment_->NewWorkflowDef(BStr(u"Review"), &definition)) << Text();
  ComPtr<IKSObject> state = NewObject(u"KSWorkflowState", u"Checking");
  ASSERT_TRUE(state);
  ASSERT_EQ(S_OK, PersistentOf(definition.Get())->AddRelation(nullptr, state.Get(), kKsStateDefinitionLink, 1))
      << Text();
  ComPtr<IKSObject> edit = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT");
  ASSERT_TRUE(edit);
  ASSERT_EQ(S_OK, state->AddRelation(nullptr, edit.Get(), kKsRoleGrantLink, 0)) << Text();

  ComPtr<IDispatch> type;
  ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(u"Drawing"), &type)) << Text();
  EXPECT_TRUE(Holds(state.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_FALSE(Holds(state.Get(), u"_DOCUMENT_VIEWCONTENT_Drawing"));
  // Revoking takes the copies away again and leaves the plain privilege.
  ComPtr<IUnknown> typeObject = PersistentOf(type.Get());
  ASSERT_EQ(S_OK, static_cast<CKSEDMEnvironment*>(environment_.Get())->GrantDocumentTypePrivileges(0, typeObject.Get()))
      << Text();
  EXPECT_FALSE(Holds(state.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_TRUE(Holds(state.Get(), u"_DOCUMENT_EDIT"));
  EXPECT_EQ(E_INVALIDARG, static_cast<CKSEDMEnvironment*>(environment_.Get())->GrantDocumentTypePrivileges(1, nullptr));
}

TEST_F(EnvironmentCreation, TheMetaStoreMakesItsOwnItemsWithMadeNamesWhenNoneIsGiven) {
  ComPtr<IDispatch> set;
  ASSERT_EQ(S_OK, environment_->NewPropertySet(BStr(u""), &set)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, As<IKSPropertySet>(set.Get(), IID_IKSPropertySet)->get_InternalName(&name)) << Text();
  EXPECT_EQ(0u, name.View().find(u"PropertySet_")) << WideToUtf8(std::u16string(name.View()));
  EXPECT_GT(name.Length(), 12u);
  ComPtr<IDispatch> named, twin;
  ASSERT_EQ(S_OK, environment_->NewPropertySet(BStr(u"Plant"), &named)) << Text();
  EXPECT_TRUE(FAILED(environment_->NewPropertySet(BStr(u"Plant"), &twin)));
  EXPECT_FALSE(twin);

  ComPtr<IDispatch> logic, logicTwin, ui, list;
  ASSERT_EQ(S_OK, environment_->NewLogicExtension(BStr(u"Plant.Logic"), &logic)) << Text();
  EXPECT_EQ(KSOM_E_KSLOGICEXTENSIONEXISTS, environment_->NewLogicExtension(BStr(u"Plant.Logic"), &logicTwin));
  ASSERT_EQ(S_OK, environment_->NewUIExtension(nullptr, &ui)) << Text();
  ASSERT_EQ(S_OK, environment_->NewLookupList(BStr(u"Colours"), &list)) << Text();
  EXPECT_TRUE(list);
  EXPECT_EQ(KSOM_E_LOOKUPLISTALREADYEXISTS, environment_->NewLookupList(BStr(u"Colours"), &list));
  // Nothing of these is revoked: the section commits.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentCreation, ArgumentsAreCheckedFirst) {
  using Call = HRESULT (IKSEDMEnvironment16::*)(BSTR, IDispatch**);
  const struct {
    const char* what;
    Call call;
    HRESULT nullOut;
  } kinds[] = {
      {"document type", &IKSEDMEnvironment16::NewDocumentType, E_POINTER},
      {"workflow definition", &IKSEDMEnvironment16::NewWorkflowDef, E_POINTER},
      {"project definition", &IKSEDMEnvironment16::NewICProjectDefinition, E_POINTER},
      {"reference type", &IKSEDMEnvironment16::NewDocRefType, E_INVALIDARG},
      {"folder type", &IKSEDMEnvironment16::NewFolderType, E_POINTER},
      {"extension mapping", &IKSEDMEnvironment16::NewExtensionMapping, E_INVALIDARG},
      {"navigation view", &IKSEDMEnvironment16::NewNavigationView, E_POINTER},
      {"property-definition collection", &IKSEDMEnvironment16::NewStoredPropertyDefCollection, E_INVALIDARG},
      {"stored search query", &IKSEDMEnvironment16::NewStoredSearchQuery, E_INVALIDARG},
      {"shared search query", &IKSEDMEnvironment16::NewGlobalSearchQuery, E_POINTER},
      {"report", &IKSEDMEnvironment16::NewReport, E_POINTER},
      {"work-area template", &IKSEDMEnvironment16::NewWorkPackageTemplate, E_INVALIDARG},
      {"folder search query", &IKSEDMEnvironment16::NewStoredFolderSearchQuery, E_POINTER},
      {"property set", &IKSEDMEnvironment16::NewPropertySet, E_INVALIDARG},
      {"logic extension", &IKSEDMEnvironment16::NewLogicExtension, E_INVALIDARG},
      {"user-interface extension", &IKSEDMEnvironment16::NewUIExtension, E_INVALIDARG},
  };
  ComPtr<IKSEDMEnvironment16> unbound;
  ASSERT_EQ(S_OK, CKSEDMEnvironment::CreateInstanceDirect(nullptr, &unbound));
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.what);
    EXPECT_EQ(kind.nullOut, (unbound.Get()->*kind.call)(BStr(u"Plant"), nullptr));
    IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(KSEDM_E_ENVIRONMENTNOTINITIALIZED, (unbound.Get()->*kind.call)(BStr(u"Plant"), &poisoned));
    EXPECT_EQ(nullptr, poisoned);
  }
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_INVALIDARG, environment_->NewExtensionMapping(nullptr, &poisoned));
  EXPECT_EQ(nullptr, poisoned);
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(EnvironmentCreation, OnlyAnAccountThatMayChangeTheConfigurationCreates) {
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  for (auto [uid, expected] : {std::tuple{kTestBob, E_ACCESSDENIED}, std::tuple{kTestAlice, S_OK}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    ComPtr<IDispatch> type, definition, set, folderType, referenceType, mapping;
    EXPECT_EQ(expected, environment->NewDocumentType(BStr(u"Drawing"), &type)) << uid;
    EXPECT_EQ(expected, environment->NewWorkflowDef(BStr(u"Review"), &definition)) << uid;
    EXPECT_EQ(expected, environment->NewPropertySet(BStr(u"Plant"), &set)) << uid;
    EXPECT_EQ(expected, environment->NewFolderType(BStr(u"Site"), &folderType)) << uid;
    EXPECT_EQ(expected, environment->NewDocRefType(BStr(u"Cites"), &referenceType)) << uid;
    EXPECT_EQ(expected, environment->NewExtensionMapping(BStr(u"dwg"), &mapping)) << uid;
    ComPtr<IDispatch> columns, view, shared;
    EXPECT_EQ(expected, environment->NewStoredPropertyDefCollection(BStr(u"Columns"), &columns)) << uid;
    EXPECT_EQ(expected, environment->NewNavigationView(BStr(u"Browse"), &view)) << uid;
    // A shared query needs its own right, which neither account was given.
    EXPECT_EQ(KSEDM_E_NOPRIVILEGETOCREATEGSQ, environment->NewGlobalSearchQuery(BStr(u"Recent"), &shared)) << uid;
    // A refusal comes before anything is made: the section commits what it has.
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    ComPtr<IKSObject> root = EnvironmentObject(section.Get());
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsDocumentTypesLink, u"Drawing") != nullptr);
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsFolderTypesLink, u"Site") != nullptr);
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsDocRefTypesLink, u"Cites") != nullptr);
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsExtensionMappingsLink, u"dwg") != nullptr);
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsPropertyDefCollectionsLink, u"Columns") != nullptr);
    EXPECT_EQ(SUCCEEDED(expected), Child(root.Get(), kKsNavigationViewsLink, u"Browse") != nullptr);
    EXPECT_FALSE(Child(root.Get(), kKsGlobalSearchQueriesLink, u"Recent"));
  }
}

// A user's own search queries need no right to change the configuration: each account files them under a link
// class of its own, lists only its own, and may use a name another account uses.
TEST_F(EnvironmentCreation, EachAccountKeepsItsOwnSearchQueries) {
  // The queries are listed as the search model's objects.
  edm::KsRegisterSearchClasses(cookies_);
  // The vault is left open to both accounts: what keeps them apart is the link class each files his queries under.
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  RevokeUserDatabase();
  ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                       reinterpret_cast<void**>(&factory_)));
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                        &accountsCookie_));
  using Create = HRESULT (IKSEDMEnvironment16::*)(BSTR, IDispatch**);
  using List = HRESULT (IKSEDMEnvironment16::*)(IDispatch**);
  const struct {
    const char* what;
    Create create;
    List list;
    HRESULT duplicate;
  } kinds[] = {
      {"stored search query", &IKSEDMEnvironment16::NewStoredSearchQuery, &IKSEDMEnvironment16::get_StoredSearchQueries,
       KSEDM_E_SEARCHQUERYALREADYEXISTS},
      {"folder search query", &IKSEDMEnvironment16::NewStoredFolderSearchQuery,
       &IKSEDMEnvironment16::get_FolderSearchQueries, KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS},
  };
  auto names = [](IKSEDMEnvironment16* environment, List list) {
    std::vector<std::u16string> listed;
    ComPtr<IDispatch> collection;
    EXPECT_EQ(S_OK, (environment->*list)(&collection)) << Text();
    ComPtr<IKSTableViewCollection> items = As<IKSTableViewCollection>(collection.Get(), IID_IKSTableViewCollection);
    LONG count = 0;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)); }
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr())) << Text();
      ComPtr<IKSObject> object = item.Type() == VT_DISPATCH ? PersistentOf(item.Get().pdispVal) : nullptr;
      BStr name;
      if (object) { EXPECT_EQ(S_OK, object->GetInternalName(&name)); }
      listed.emplace_back(name.View());
    }
    return listed;
  };
  for (uid_t uid : {kTestAlice, kTestBob}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.what);
      ComPtr<IDispatch> mine, same, twin;
      ASSERT_EQ(S_OK, (environment.Get()->*kind.create)(BStr(uid == kTestAlice ? u"Mine" : u"Ours"), &mine))
          << uid << " " << Text();
      // The name alice took is free for bob, and then his own.
      EXPECT_EQ(uid == kTestAlice ? kind.duplicate : S_OK, (environment.Get()->*kind.create)(BStr(u"Mine"), &same))
          << uid;
      EXPECT_EQ(kind.duplicate, (environment.Get()->*kind.create)(BStr(u"Mine"), &twin)) << uid;
      EXPECT_FALSE(twin);
    }
    EXPECT_EQ(S_OK, section->Commit()) << Text();
  }
  for (auto [uid, expected] : {std::tuple{kTestAlice, std::vector<std::u16string>{u"Mine"}},
                               std::tuple{kTestBob, std::vector<std::u16string>{u"Ours", u"Mine"}}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    for (const auto& kind : kinds) {
      std::vector<std::u16string> listed = names(environment.Get(), kind.list);
      std::sort(listed.begin(), listed.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, listed) << kind.what << " " << uid;
    }
  }
}

// A definition whose privilege cannot be made after it was linked: the transaction keeps none of it. For a project
// definition too: its privilege is no optional extra whose failure could be passed over.
TEST_F(EnvironmentCreation, ACreationThatFailsHalfwayLeavesNothingBehind) {
  const struct {
    const char* what;
    Creation create;
    const char16_t* blockedKey;  // the key of the new object's privilege, taken by something that is no privilege
    GUID link;
  } cases[] = {
      {"workflow definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewWorkflowDef(n, o); },
       u"_CONFIGURABLE_WORKFLOW_REASSIGN_Review", kKsDefinitionEnvironmentLink},
      {"project definition",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewICProjectDefinition(n, o); },
       u"_PROJECT_WORKFLOW_REROUTE_WITHIN_Review", kKsProjectDefinitionEnvironmentLink},
      {"folder type", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewFolderType(n, o); },
       u"_FOLDER_CREATE_DOCUMENT_FROM_SCRIPT_Review", kKsFolderTypesLink},
      {"navigation view", [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewNavigationView(n, o); },
       u"PRIVILEGE_NAVIGATIONVIEW_USE_Review", kKsNavigationViewsLink},
      {"shared search query",
       [](IKSEDMEnvironment16* e, BSTR n, IDispatch** o) { return e->NewGlobalSearchQuery(n, o); },
       u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Review", kKsGlobalSearchQueriesLink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ComPtr<IKSObject> squatter = NewObject(u"KSFolder", nullptr);
      ASSERT_TRUE(squatter);
      ASSERT_EQ(S_OK, squatter->PutInternalName(BStr(c.blockedKey))) << Text();
      ASSERT_EQ(S_OK, root_->AddRelation(nullptr, squatter.Get(), kKsPrivilegesLink, 1)) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ComPtr<IDispatch> made;
    EXPECT_TRUE(FAILED(c.create(environment_.Get(), BStr(u"Review"), &made)));
    EXPECT_FALSE(made);
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
    ASSERT_NO_FATAL_FAILURE(EndSection(false));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_FALSE(Child(root_.Get(), c.link, u"Review"));
  }
  EXPECT_FALSE(HasPrivilege(u"_CONFIGURABLE_WORKFLOW_REROUTE_WITHIN_Review"));
  EXPECT_FALSE(HasPrivilege(u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE_Review"));
}

}  // namespace
