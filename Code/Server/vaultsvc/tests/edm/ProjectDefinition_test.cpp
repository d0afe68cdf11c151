// Project definitions on a real section: names and the reroute privilege that follows the internal name, the
// sub-project graph kept free of cycles, the folder type (whose class gets the project workflow's properties),
// interlocks of both kinds (an interlock over documents keeps its own document filter), the project folders of a
// definition, what an unbound definition or document interlock answers, and a half-made change of the folder type
// not kept.
#include "workflow/CKSPropertyFilter.h"
#include "edm/KsEdmCodes.h"
#include "ProjectWorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

class ProjectDefinitionTest : public ProjectWorkflowModelTest {
 protected:
  static constexpr char16_t kReroute[] = u"_PROJECT_WORKFLOW_REROUTE_WITHIN_";

  // Adds definition as a sub-project of project through project's collection.
  static HRESULT AddSubProject(IICProjectDefinition* project, IICProjectDefinition* definition) {
    ComPtr<IKSTableViewCollection> subProjects;
    HRESULT hr = project->get_SubProjectDefinitions(&subProjects);
    if (FAILED(hr)) return hr;
    VariantValue item, none;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = definition;
    definition->AddRef();
    none.Ptr()->vt = VT_ERROR;
    none.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    return subProjects->Add(item.Get(), none.Get(), none.Get(), none.Get());
  }
  // The IDs of the definitions project may take as sub-projects.
  std::set<std::u16string> Available(IICProjectDefinition* project) {
    ComPtr<IKSTableViewROCollection> view;
    EXPECT_EQ(S_OK, project->GetAvailableSubProjectDefinitions(&view)) << Text();
    std::set<std::u16string> ids;
    ComPtr<IKSTableView2> rows = view ? As<IKSTableView2>(view.Get(), IID_IKSTableView2) : nullptr;
    LONG count = view ? CountOf(view.Get()) : 0;
    for (LONG row = 0; rows && row < count; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, rows->GetRowId(row, &id));
      OLECHAR text[40];
      StringFromGUID2(id, text, 40);
      ids.insert(text);
    }
    return ids;
  }
  // A privilege of the vault keyed as a project definition's.
  ComPtr<IKSObject> NewPrivilege(const std::u16string& key) {
    ComPtr<IKSObject> privilege = NewObject(WorkflowClass(u"EdmTestPrivilege", nullptr, {}), nullptr);
    EXPECT_EQ(S_OK, privilege->PutInternalName(BStr(key.c_str())));
    EXPECT_EQ(S_OK, metaObject_->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
    return privilege;
  }
  bool HasPrivilege(const std::u16string& key) {
    ComPtr<IKSObject> found;
    return metaObject_->FindChildByInternalName(kKsPrivilegesLink, BStr(key.c_str()), &found) == S_OK;
  }
  // A folder type whose folders are of class className.
  ComPtr<IKSObject> NewFolderType(const char16_t* className) {
    ComPtr<IKSObject> type = NewObject(WorkflowClass(u"KSFolderType", nullptr, {}), nullptr);
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore_->AddClass(BStr(className), &cls)) << Text();
    EXPECT_EQ(S_OK, type->AddRelation(nullptr, PersistentOf(cls.Get()).Get(), kKsTypeClassLink, 0)) << Text();
    return type;
  }
  static bool CarriesProjectProperties(IKSMetaStore2* metaStore, const char16_t* className) {
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(className), &cls)) << Text();
    ComPtr<IKSPropertySet> set;
    return cls && cls->GetPropertySet(BStr(u"KSProjectWorkflowPropertySet"), &set) == S_OK;
  }
};

TEST_F(ProjectDefinitionTest, NamesAreUniqueAndTheReroutePrivilegeFollowsTheInternalName) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IICProjectDefinition> tunnel = NewProject(u"Tunnel");
  NewProject(u"bridge", KSEDM_E_PROJECTDEFINITIONALREADYEXISTS);
  ComPtr<IICProjectDefinition> unnamed = NewProject(nullptr);
  BStr name, shown;
  ASSERT_EQ(S_OK, unnamed->get_Name(&name));
  ASSERT_EQ(S_OK, unnamed->get_DisplayName(&shown));
  EXPECT_TRUE(name.View().starts_with(u"KSProjectDefinition")) << WideToUtf8(std::u16string(name.View()));
  EXPECT_TRUE(shown.View().starts_with(u"New Project Definition")) << WideToUtf8(std::u16string(shown.View()));
  // Without the environment's object there is nothing to name the definition among.
  ComPtr<IICProjectDefinition> orphan;
  ComPtr<IKSObject> object = NewObject(classes_.at(u"ICProjectDefinition").Get(), nullptr);
  EXPECT_EQ(E_INVALIDARG,
            edm::CICProjectDefinition::CreateNew(creator_->Error(), nullptr, object.Get(), nullptr, nullptr, &orphan));

  NewPrivilege(kReroute + std::u16string(u"Bridge"));
  EXPECT_EQ(S_OK, bridge->put_Name(BStr(u"Bridge")));
  EXPECT_TRUE(HasPrivilege(kReroute + std::u16string(u"Bridge")));
  EXPECT_EQ(KSEDM_E_PROJECTDEFINITIONALREADYEXISTS, bridge->put_Name(BStr(u"Tunnel")));
  for (const char16_t* bad : {static_cast<const char16_t*>(nullptr), u""}) {
    EXPECT_EQ(E_INVALIDARG, bridge->put_Name(bad ? BStr(bad).Detach() : nullptr));
  }
  ASSERT_EQ(S_OK, bridge->put_Name(BStr(u"Viaduct"))) << Text();
  EXPECT_TRUE(HasPrivilege(kReroute + std::u16string(u"Viaduct")));
  EXPECT_FALSE(HasPrivilege(kReroute + std::u16string(u"Bridge")));

  EXPECT_EQ(S_FALSE, tunnel->put_DisplayName(BStr(u"Tunnel")));
  EXPECT_EQ(KSEDM_E_PROJECTDEFINITIONALREADYEXISTS, tunnel->put_DisplayName(BStr(u"Bridge")));
  EXPECT_EQ(E_POINTER, tunnel->put_DisplayName(nullptr));
  EXPECT_EQ(E_INVALIDARG, tunnel->put_DisplayName(BStr(u"")));
}

TEST_F(ProjectDefinitionTest, SubProjectsNeverCloseACycle) {
  ComPtr<IICProjectDefinition> a = NewProject(u"A");
  ComPtr<IICProjectDefinition> b = NewProject(u"B");
  ComPtr<IICProjectDefinition> c = NewProject(u"C");
  ComPtr<IICProjectDefinition> d = NewProject(u"D");
  ASSERT_EQ(S_OK, AddSubProject(a.Get(), b.Get())) << Text();
  ASSERT_EQ(S_OK, AddSubProject(b.Get(), c.Get())) << Text();
  struct Case {
    IICProjectDefinition* project;
    IICProjectDefinition* sub;
    const char* what;
  };
  const Case refused[] = {{a.Get(), a.Get(), "itself"}, {b.Get(), a.Get(), "its holder"}, {c.Get(), a.Get(), "above"}};
  for (const Case& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_TRUE(FAILED(AddSubProject(r.project, r.sub)));
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = r.sub;
    r.sub->AddRef();
    VARIANT_BOOL allowed = VARIANT_TRUE;
    EXPECT_EQ(KSEDM_E_CIRCULAR_REFERENCE,
              As<IKSEventSinkHost>(r.project, IID_IKSEventSinkHost)->BeforeAdd(0, item.Ptr(), &allowed));
    EXPECT_EQ(VARIANT_FALSE, allowed);
  }
  // C may take only the unrelated D; A may take C and D.
  EXPECT_EQ(std::set<std::u16string>({IdOfWrapper(d.Get())}), Available(c.Get()));
  EXPECT_EQ(std::set<std::u16string>({IdOfWrapper(b.Get()), IdOfWrapper(c.Get()), IdOfWrapper(d.Get())}),
            Available(a.Get()));
  EXPECT_EQ(S_OK, AddSubProject(c.Get(), d.Get())) << Text();
  ComPtr<IKSTableViewCollection> subProjects;
  ASSERT_EQ(S_OK, b->get_SubProjectDefinitions(&subProjects)) << Text();
  EXPECT_EQ(1, CountOf(subProjects.Get()));
}

TEST_F(ProjectDefinitionTest, AFolderTypeGivesItsClassTheProjectWorkflowProperties) {
  ComPtr<IKSPropertySet> projectSet;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSProjectWorkflowPropertySet"), &projectSet)) << Text();
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IDispatch> folderType;
  ASSERT_EQ(S_OK, bridge->get_FolderType(&folderType)) << Text();
  EXPECT_FALSE(folderType);

  ComPtr<IKSObject> site = NewFolderType(u"SiteFolder");
  ASSERT_FALSE(CarriesProjectProperties(metaStore_.Get(), u"SiteFolder"));
  ASSERT_EQ(S_OK, bridge->putref_FolderType(As<IDispatch>(site.Get(), IID_IDispatch).Get())) << Text();
  EXPECT_TRUE(CarriesProjectProperties(metaStore_.Get(), u"SiteFolder"));
  ComPtr<IKSObject> linked;
  ASSERT_EQ(S_OK, PersistentOf(bridge.Get())->GetUniqueChild(kKsProjectFolderTypeLink, &linked)) << Text();
  EXPECT_EQ(IdOf(site.Get()), IdOf(linked.Get()));
  ASSERT_EQ(S_OK, bridge->putref_FolderType(nullptr)) << Text();
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUECHILD,
            PersistentOf(bridge.Get())->GetUniqueChild(kKsProjectFolderTypeLink, &linked));
}

TEST_F(ProjectDefinitionTest, AFolderTypeThatCannotBeTakenOnIsNotHalfStored) {
  ComPtr<IKSPropertySet> projectSet;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSProjectWorkflowPropertySet"), &projectSet)) << Text();
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IKSObject> site = NewFolderType(u"SiteFolder");
  ASSERT_EQ(S_OK, bridge->putref_FolderType(As<IDispatch>(site.Get(), IID_IDispatch).Get())) << Text();
  // A folder type without a class shows only after the old folder type's link is gone: the unit of work that
  // would keep the definition without its folder type is revoked.
  ComPtr<IKSObject> broken = NewObject(WorkflowClass(u"KSFolderType", nullptr, {}), nullptr);
  EXPECT_TRUE(FAILED(bridge->putref_FolderType(As<IDispatch>(broken.Get(), IID_IDispatch).Get())));
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
}

// Kind 0 makes an interlock over folders, kind 1 one over documents: each says its kind, starts from the source
// and scope of its kind, belongs to the definition and is listed by it; a taken name is refused for either kind.
TEST_F(ProjectDefinitionTest, InterlocksOfBothKindsAreMadeAndListed) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IKSWorkflowInterlock> interlock;
  EXPECT_EQ(E_INVALIDARG, bridge->AddWorkflowInterlock(2, BStr(u"Odd"), &interlock));
  EXPECT_FALSE(interlock);
  const struct {
    LONG kind;
    const char16_t* name;
    LONG isDocument, source, scope;
    const IID* query;
  } kinds[] = {{0, u"Permits", 0, 0, 0, &IID_IKSFolderSearchQuery}, {1, u"Drawings", 1, 2, 1, &IID_IKSSearchQuery}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    interlock.Reset();
    ASSERT_EQ(S_OK, bridge->AddWorkflowInterlock(k.kind, BStr(k.name), &interlock)) << Text();
    LONG isDocument = -1, source = -1, scope = -1;
    ASSERT_EQ(S_OK, interlock->get_IsDocumentInterlock(&isDocument));
    ASSERT_EQ(S_OK, interlock->get_SourceObjects(&source)) << Text();
    ASSERT_EQ(S_OK, interlock->get_LogicalScope(&scope)) << Text();
    EXPECT_EQ(k.isDocument, isDocument);
    EXPECT_EQ(k.source, source);
    EXPECT_EQ(k.scope, scope);
    ComPtr<IDispatch> owner;
    ASSERT_EQ(S_OK, interlock->get_ProjectDefinition(&owner)) << Text();
    EXPECT_EQ(IdOfWrapper(bridge.Get()), IdOfWrapper(owner.Get()));
    // The stored object is handed out as the query of its kind.
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, PersistentOf(interlock.Get())->GetTypedObject(&typed)) << Text();
    ComPtr<IUnknown> query;
    EXPECT_EQ(S_OK, typed->QueryInterface(*k.query, reinterpret_cast<void**>(&query)));
  }
  ComPtr<IKSTableViewCollection> interlocks;
  ASSERT_EQ(S_OK, bridge->get_WorkflowInterlocks(&interlocks)) << Text();
  EXPECT_EQ(2, CountOf(interlocks.Get()));
  for (LONG kind : {0, 1}) {
    ComPtr<IKSWorkflowInterlock> twin;
    EXPECT_EQ(KSEDM_E_WFINTERLOCKALREADYEXISTS, bridge->AddWorkflowInterlock(kind, BStr(u"Drawings"), &twin));
    EXPECT_FALSE(twin);
  }
  EXPECT_EQ(2, CountOf(interlocks.Get()));
}

// The interlock the definition hands out, and each item of its interlocks, lead to the interlock's query: held
// alone, the interlock the definition made lives on, and the query's switch written through it is the stored one.
TEST_F(ProjectDefinitionTest, AnInterlockAndTheDefinitionsItemsLeadToTheQueryOfTheirKind) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  const struct {
    LONG kind;
    const char16_t* name;
  } kinds[] = {{0, u"Permits"}, {1, u"Drawings"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ComPtr<IKSWorkflowInterlock> interlock;
    ASSERT_EQ(S_OK, bridge->AddWorkflowInterlock(k.kind, BStr(k.name), &interlock)) << Text();
    const VARIANT_BOOL written = VARIANT_TRUE;
    if (k.kind == 0) {
      ComPtr<IKSFolderSearchQuery> query = As<IKSFolderSearchQuery>(interlock.Get(), IID_IKSFolderSearchQuery);
      ASSERT_TRUE(query);
      ASSERT_EQ(S_OK, query->put_LogicalOr(written)) << Text();
    } else {
      ComPtr<IKSDocumentFilterEx> query = As<IKSDocumentFilterEx>(interlock.Get(), IID_IKSDocumentFilterEx);
      ASSERT_TRUE(query);
      ASSERT_EQ(S_OK, query->put_LogicalOr(written)) << Text();
      EXPECT_TRUE(As<IKSSearchQuery>(interlock.Get(), IID_IKSSearchQuery));
    }
    // The part's own faces stay its own, and it still answers them once the query was asked for.
    EXPECT_TRUE(As<IKSWFInterlockEvaluationResult>(interlock.Get(), IID_IKSWFInterlockEvaluationResult));
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, PersistentOf(interlock.Get())->GetTypedObject(&typed)) << Text();
    VARIANT_BOOL stored = VARIANT_FALSE;
    if (k.kind == 0) {
      ASSERT_EQ(S_OK, As<IKSFolderSearchQuery>(typed.Get(), IID_IKSFolderSearchQuery)->get_LogicalOr(&stored));
    } else {
      ASSERT_EQ(S_OK, As<IKSDocumentFilterEx>(typed.Get(), IID_IKSDocumentFilterEx)->get_LogicalOr(&stored));
    }
    EXPECT_EQ(written, stored);
  }
  ComPtr<IKSTableViewCollection> interlocks;
  ASSERT_EQ(S_OK, bridge->get_WorkflowInterlocks(&interlocks)) << Text();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    VariantValue name(k.name);
    VariantValue item;
    ASSERT_EQ(S_OK, interlocks->Item(name.Get(), item.Ptr())) << Text();
    ASSERT_EQ(VT_DISPATCH, item.Type());
    const IID& query = k.kind == 0 ? IID_IKSFolderSearchQuery : IID_IKSSearchQuery;
    ComPtr<IUnknown> face;
    EXPECT_EQ(S_OK, item.Get().pdispVal->QueryInterface(query, reinterpret_cast<void**>(&face)));
  }
}

// The document interlock keeps a document filter of its own: a name pattern, its switches and property filters,
// which the interlock found again in a later look-up shows.
TEST_F(ProjectDefinitionTest, ADocumentInterlockKeepsItsDocumentFilter) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IKSWorkflowInterlock> interlock;
  ASSERT_EQ(S_OK, bridge->AddWorkflowInterlock(1, BStr(u"Drawings"), &interlock)) << Text();
  ComPtr<IDispatch> typed;
  ASSERT_EQ(S_OK, PersistentOf(interlock.Get())->GetTypedObject(&typed)) << Text();
  ComPtr<IKSSearchQuery> query = As<IKSSearchQuery>(typed.Get(), IID_IKSSearchQuery);
  ASSERT_TRUE(query);
  ASSERT_EQ(S_OK, query->put_Wildcard(BStr(u"D-*"))) << Text();
  ASSERT_EQ(S_OK, query->put_ShowOutOfScopeDocs(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, As<IKSDocumentFilterEx>(query.Get(), IID_IKSDocumentFilterEx)->put_LogicalOr(VARIANT_TRUE))
      << Text();
  ASSERT_TRUE(NewFilterObject());
  ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSPropertyFilter", CLSID_KSPropertyFilter,
                                          &CreateWrapper<edm::CKSPropertyFilter, IKSPropertyFilter>));
  ComPtr<IDispatch> filter;
  ASSERT_EQ(S_OK, query->NewPropertyFilter(BStr(u"Title"), &filter)) << Text();

  ComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, PersistentOf(interlock.Get())->GetTypedObject(&again)) << Text();
  ComPtr<IKSSearchQuery> found = As<IKSSearchQuery>(again.Get(), IID_IKSSearchQuery);
  ASSERT_TRUE(found);
  BStr pattern;
  VARIANT_BOOL outOfScope = VARIANT_FALSE, logicalOr = VARIANT_FALSE;
  ASSERT_EQ(S_OK, found->get_Wildcard(&pattern)) << Text();
  ASSERT_EQ(S_OK, found->get_ShowOutOfScopeDocs(&outOfScope)) << Text();
  ASSERT_EQ(S_OK, As<IKSDocumentFilterEx>(found.Get(), IID_IKSDocumentFilterEx)->get_LogicalOr(&logicalOr));
  EXPECT_EQ(u"D-*", std::u16string(pattern.View()));
  EXPECT_EQ(VARIANT_TRUE, outOfScope);
  EXPECT_EQ(VARIANT_TRUE, logicalOr);
  ComPtr<IDispatch> filters;
  ASSERT_EQ(S_OK, found->get_PropertyFilters(&filters)) << Text();
  EXPECT_EQ(1, CountOf(As<IKSTableViewCollectionBase>(filters.Get(), IID_IKSTableViewCollectionBase).Get()));
  // Its part answers for the same object.
  ComPtr<IKSWorkflowInterlock> part = As<IKSWorkflowInterlock>(found.Get(), IID_IKSWorkflowInterlock);
  ASSERT_TRUE(part);
  BStr name;
  ASSERT_EQ(S_OK, part->get_Name(&name)) << Text();
  EXPECT_EQ(u"Drawings", std::u16string(name.View()));
}

// An unbound document interlock has no part and refuses everything but its class ID.
TEST_F(ProjectDefinitionTest, AnUnboundDocumentInterlockAnswersOnlyItsClass) {
  ComPtr<IKSSearchQuery> unbound;
  ASSERT_EQ(S_OK, edm::CKSDocumentWorkflowInterlock::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IDispatch> object;
  BStr text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  ComPtr<IKSDocumentFilterEx> ex = As<IKSDocumentFilterEx>(unbound.Get(), IID_IKSDocumentFilterEx);
  ASSERT_TRUE(ex);
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"get_PropertyFilters", [&] { return unbound->get_PropertyFilters(&object); }},
      {"NewPropertyFilter", [&] { return unbound->NewPropertyFilter(BStr(u"Title"), &object); }},
      {"get_DocumentTypes", [&] { return unbound->get_DocumentTypes(&object); }},
      {"get_ShowOutOfScopeDocs", [&] { return unbound->get_ShowOutOfScopeDocs(&flag); }},
      {"get_Wildcard", [&] { return unbound->get_Wildcard(&text); }},
      {"put_Wildcard", [&] { return unbound->put_Wildcard(BStr(u"x")); }},
      {"put_LogicalOr", [&] { return ex->put_LogicalOr(VARIANT_TRUE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KSEDM_E_WFINTERLOCKNOTINITIALIZED, c.call());
  }
  for (const IID* iid : {&IID_IKSWorkflowInterlock, &IID_IKSWFInterlockEvaluationResult}) {
    ComPtr<IUnknown> part;
    EXPECT_EQ(E_NOINTERFACE, unbound->QueryInterface(*iid, reinterpret_cast<void**>(&part)));
  }
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&text));
  EXPECT_EQ(u"{7A983518-2D78-4F35-A90D-CEA2FC1E89FB}", std::u16string(text.View()));
}

TEST_F(ProjectDefinitionTest, TheProjectFoldersOfADefinitionAreFound) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  ComPtr<IICProjectDefinition> tunnel = NewProject(u"Tunnel");
  ComPtr<IKSObject> folder = FolderReferring(u"__WORKFLOW_PROJECT", bridge.Get());
  for (auto [project, expected] : {std::pair{bridge.Get(), 1L}, std::pair{tunnel.Get(), 0L}}) {
    ComPtr<IKSObjectQuery> folders;
    ASSERT_EQ(S_OK, edm::CICProjectDefinition::QueryFoldersUsingDefinition(*creator_, project, &folders)) << Text();
    LONG count = -1;
    ASSERT_EQ(S_OK, folders->get_Count(&count));
    EXPECT_EQ(expected, count);
  }
}

TEST_F(ProjectDefinitionTest, SettingsAreKeptAndAnUnboundDefinitionIsRefused) {
  ComPtr<IICProjectDefinition> bridge = NewProject(u"Bridge");
  VARIANT_BOOL top = VARIANT_TRUE;
  ASSERT_EQ(S_OK, bridge->get_AllowTopLevel(&top)) << Text();
  EXPECT_EQ(VARIANT_FALSE, top);
  ASSERT_EQ(S_OK, bridge->put_AllowTopLevel(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, bridge->put_Description(nullptr)) << Text();
  BStr description;
  ASSERT_EQ(S_OK, bridge->get_AllowTopLevel(&top));
  ASSERT_EQ(S_OK, bridge->get_Description(&description));
  EXPECT_EQ(VARIANT_TRUE, top);
  EXPECT_EQ(u"", std::u16string(description.View()));

  ComPtr<IICProjectDefinition> unbound;
  ASSERT_EQ(S_OK, edm::CICProjectDefinition::CreateInstanceDirect(nullptr, &unbound));
  BStr text;
  ComPtr<IICProjectWorkflowDef> definition;
  ComPtr<IKSTableViewCollection> collection;
  ComPtr<IKSWorkflowInterlock> interlock;
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"get_Name", [&] { return unbound->get_Name(&text); }},
      {"put_Name", [&] { return unbound->put_Name(BStr(u"x")); }},
      {"put_DisplayName", [&] { return unbound->put_DisplayName(nullptr); }},
      {"put_Description", [&] { return unbound->put_Description(BStr(u"x")); }},
      {"get_WorkflowDef", [&] { return unbound->get_WorkflowDef(&definition); }},
      {"putref_FolderType", [&] { return unbound->putref_FolderType(nullptr); }},
      {"put_AllowTopLevel", [&] { return unbound->put_AllowTopLevel(VARIANT_TRUE); }},
      {"get_SubProjectDefinitions", [&] { return unbound->get_SubProjectDefinitions(&collection); }},
      {"AddWorkflowInterlock", [&] { return unbound->AddWorkflowInterlock(0, nullptr, &interlock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KSEDM_E_PROJECTDEFINITIONNOTINITIALIZED, c.call());
  }
  EXPECT_EQ(E_POINTER, unbound->get_Name(nullptr));
  EXPECT_EQ(E_POINTER, unbound->get_WorkflowDef(nullptr));
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&text));
  EXPECT_EQ(u"{53E4CA5C-F13C-45E0-9737-518F9B4D5ED2}", std::u16string(text.View()));
}

}  // namespace
