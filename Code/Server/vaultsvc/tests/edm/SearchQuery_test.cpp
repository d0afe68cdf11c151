// Stored and shared search queries on a section with the document model's schema: their settings and defaults,
// the not-initialized answers of an unbound query, the class IDs and interfaces of the two flavours, the names
// (scopes of a user's own queries and of shared ones) and the shared query's privilege that follows its name.
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSSearchQuery.h"
#include "search/CKSStoredFolderSearchQuery.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <vector>

namespace {

using edm::CKSSearchQuery;

class SearchQueryTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    edm::KsRegisterWorkflowClasses(cookies_);
    edm::KsRegisterSearchClasses(cookies_);
    // The environment, which makes a query's column set.
    ASSERT_NO_FATAL_FAILURE(
        EdmTestServeClass(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment, cookies_));
    owner_ = NewFolder(u"Owner");
    ASSERT_TRUE(owner_);
    ComPtr<IKSStoredSearchQuery> stored;
    ASSERT_EQ(S_OK, NewStored(u"Mine", &stored)) << Text();
    query_ = stored;
  }
  void TearDown() override {
    query_.Reset();
    owner_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  CKSSearchQuery* Wrapper(IUnknown* query) {
    return static_cast<CKSSearchQuery*>(static_cast<IKSGlobalSearchQuery*>(query));
  }
  // A new query of the flavour, made and linked below the owner as the environment does.
  HRESULT NewStored(const char16_t* name, IKSStoredSearchQuery** out) {
    ComPtr<IKSObject> object = NewObject(u"KSStoredSearchQuery", nullptr);
    HRESULT hr = CKSSearchQuery::CreateStored(error_, nullptr, object.Get(), owner_.Get(), name, out);
    return SUCCEEDED(hr) ? Link(*out, object.Get()) : hr;
  }
  HRESULT NewGlobal(const char16_t* name, IKSGlobalSearchQuery** out) {
    ComPtr<IKSObject> object = NewObject(u"KSGlobalSearchQuery", nullptr);
    HRESULT hr = CKSSearchQuery::CreateGlobal(error_, nullptr, object.Get(), owner_.Get(), name, out);
    return SUCCEEDED(hr) ? Link(*out, object.Get()) : hr;
  }
  HRESULT Link(IUnknown* query, IKSObject* object) {
    GUID link{};
    HRESULT hr = Wrapper(query)->ScopeLink(&link);
    return SUCCEEDED(hr) ? owner_->AddRelation(nullptr, object, link, 1) : hr;
  }
  // A privilege of the vault with that key, as the environment makes one with a shared query.
  ComPtr<IKSObject> NewPrivilege(const char16_t* key) {
    ComPtr<IKSObject> privilege = NewObject(u"KSFolder", nullptr);
    EXPECT_EQ(S_OK, privilege->PutInternalName(BStr(key))) << Text();
    EXPECT_EQ(S_OK, MetaStoreObject()->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
    return privilege;
  }
  ComPtr<IKSObject> MetaStoreObject() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, metaStore->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&object));
    ComPtr<IKSObject> typed;
    object->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&typed));
    return typed;
  }
  static std::u16string InternalName(IKSObject* object) {
    BStr name;
    EXPECT_EQ(S_OK, object->GetInternalName(&name));
    return Str(name);
  }
  template <class Face>
  static ComPtr<Face> As(IUnknown* object, REFIID iid) {
    ComPtr<Face> face;
    object->QueryInterface(iid, reinterpret_cast<void**>(&face));
    return face;
  }

  CKSError error_;
  std::vector<DWORD> cookies_;
  ComPtr<IKSObject> owner_;
  ComPtr<IKSStoredSearchQuery> query_;
};

TEST_F(SearchQueryTest, ANewQueryReadsItsDefaultsAndKeepsEverySetting) {
  BStr text;
  LONG number = -1;
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(S_OK, query_->get_Wildcard(&text)) << Text();
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(S_OK, query_->get_SortOn(&number));
  EXPECT_EQ(0, number);
  EXPECT_EQ(S_OK, query_->get_DefaultQuickSearchOperator(&number));
  EXPECT_EQ(13, number);
  struct Flag {
    const char* name;
    std::function<HRESULT(VARIANT_BOOL*)> get;
    std::function<HRESULT(VARIANT_BOOL)> put;
  };
  IKSStoredSearchQuery* q = query_.Get();
  ComPtr<IKSHybridPartsFilter> hybrid = As<IKSHybridPartsFilter>(q, IID_IKSHybridPartsFilter);
  ComPtr<IKSDocumentFilterEx> ex = As<IKSDocumentFilterEx>(q, IID_IKSDocumentFilterEx);
  ASSERT_TRUE(hybrid && ex);
  const Flag flags[] = {
      {"ContextGlobal", [&](VARIANT_BOOL* v) { return q->get_ContextGlobal(v); },
       [&](VARIANT_BOOL v) { return q->put_ContextGlobal(v); }},
      {"Published", [&](VARIANT_BOOL* v) { return q->get_Published(v); },
       [&](VARIANT_BOOL v) { return q->put_Published(v); }},
      {"AllowQuickSearch", [&](VARIANT_BOOL* v) { return q->get_AllowQuickSearch(v); },
       [&](VARIANT_BOOL v) { return q->put_AllowQuickSearch(v); }},
      {"ShowPropertyFilters", [&](VARIANT_BOOL* v) { return q->get_ShowPropertyFilters(v); },
       [&](VARIANT_BOOL v) { return q->put_ShowPropertyFilters(v); }},
      {"EditPropertyFilters", [&](VARIANT_BOOL* v) { return q->get_EditPropertyFilters(v); },
       [&](VARIANT_BOOL v) { return q->put_EditPropertyFilters(v); }},
      {"IncludeHybridParts", [&](VARIANT_BOOL* v) { return hybrid->get_IncludeHybridParts(v); },
       [&](VARIANT_BOOL v) { return hybrid->put_IncludeHybridParts(v); }},
      {"LogicalOr", [&](VARIANT_BOOL* v) { return ex->get_LogicalOr(v); },
       [&](VARIANT_BOOL v) { return ex->put_LogicalOr(v); }},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, f.get(&flag)) << Text();
    EXPECT_EQ(VARIANT_FALSE, flag);
    ASSERT_EQ(S_OK, f.put(VARIANT_TRUE)) << Text();
    EXPECT_EQ(S_OK, f.get(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
  }
  ASSERT_EQ(S_OK, q->put_Wildcard(BStr(u"Plan*")));
  ASSERT_EQ(S_OK, q->put_Caption(nullptr));
  ASSERT_EQ(S_OK, q->put_SortOn(3));
  EXPECT_EQ(S_OK, q->get_Wildcard(&text));
  EXPECT_EQ(u"Plan*", Str(text));
  EXPECT_EQ(S_OK, q->get_Caption(&text));
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(S_OK, q->get_SortOn(&number));
  EXPECT_EQ(3, number);
  // The quick search operator is kept as given, and 0 reads as the default again.
  for (auto [stored, read] : {std::pair<LONG, LONG>{4, 4}, {0, 13}, {99, 99}}) {
    ASSERT_EQ(S_OK, q->put_DefaultQuickSearchOperator(stored));
    EXPECT_EQ(S_OK, q->get_DefaultQuickSearchOperator(&number));
    EXPECT_EQ(read, number);
  }
}

TEST_F(SearchQueryTest, SearchAreaAndChangedSinceKeepTheirForms) {
  ComPtr<IKSSearchArea> area = As<IKSSearchArea>(query_.Get(), IID_IKSSearchArea);
  ComPtr<IKSFilterChangedDocuments> changed = As<IKSFilterChangedDocuments>(query_.Get(), IID_IKSFilterChangedDocuments);
  ASSERT_TRUE(area && changed);
  LONG kind = -1;
  BStr path;
  ASSERT_EQ(S_OK, area->put_SearchArea(1, BStr(u"\\Projects")));
  EXPECT_EQ(E_INVALIDARG, area->put_SearchArea(3, BStr(u"\\Other")));
  EXPECT_EQ(E_INVALIDARG, area->put_SearchArea(-1, nullptr));
  EXPECT_EQ(S_OK, area->get_SearchArea(&kind));
  EXPECT_EQ(1, kind);  // the refused calls kept nothing
  EXPECT_EQ(S_OK, area->get_LimitToFolderPath(&path));
  EXPECT_EQ(u"\\Projects", Str(path));
  ASSERT_EQ(S_OK, area->put_SearchArea(2, nullptr));
  EXPECT_EQ(S_OK, area->get_SearchArea(&kind));
  EXPECT_EQ(2, kind);
  EXPECT_EQ(S_OK, area->get_LimitToFolderPath(&path));
  EXPECT_EQ(u"", Str(path));

  DATE since = -1;
  EXPECT_EQ(S_OK, changed->get_IncludeDocumentsChangedSince(&since)) << Text();
  EXPECT_EQ(0, since);
  ASSERT_EQ(S_OK, changed->put_IncludeDocumentsChangedSince(45000.5)) << Text();
  EXPECT_EQ(S_OK, changed->get_IncludeDocumentsChangedSince(&since));
  EXPECT_EQ(45000.5, since);
  ASSERT_EQ(S_OK, changed->put_IncludeDocumentsChangedSince(0)) << Text();
  EXPECT_EQ(S_OK, changed->get_IncludeDocumentsChangedSince(&since));
  EXPECT_EQ(0, since);
}

TEST_F(SearchQueryTest, AnUnboundQueryAnswersNotInitializedButKnowsItsClass) {
  ComPtr<IUnknown> unbound;
  ASSERT_EQ(S_OK, CKSSearchQuery::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IKSStoredSearchQuery> q = As<IKSStoredSearchQuery>(unbound.Get(), IID_IKSStoredSearchQuery);
  ComPtr<IKSSearchArea> area = As<IKSSearchArea>(unbound.Get(), IID_IKSSearchArea);
  ComPtr<IKSDocumentFilterEx> ex = As<IKSDocumentFilterEx>(unbound.Get(), IID_IKSDocumentFilterEx);
  ASSERT_TRUE(q && area && ex);
  BStr text;
  LONG number = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  ComPtr<IDispatch> out;
  const std::function<HRESULT()> calls[] = {
      [&] { return q->get_Wildcard(&text); },          [&] { return q->put_Wildcard(BStr(u"x")); },
      [&] { return q->get_Name(&text); },              [&] { return q->put_Name(BStr(u"x")); },
      [&] { return q->put_DisplayName(BStr(u"x")); },   [&] { return q->get_ID(&text); },
      [&] { return q->get_PropertyFilters(&out); },    [&] { return q->get_DocumentTypes(&out); },
      [&] { return q->get_PropertyDefCollection(&out); }, [&] { return q->get_SortOn(&number); },
      [&] { return q->put_Published(VARIANT_TRUE); },  [&] { return ex->get_LogicalOr(&flag); },
      [&] { return area->put_SearchArea(1, nullptr); }, [&] { return area->get_SearchArea(&number); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KSEDM_E_SEARCHQUERYNOTINITIALIZED, calls[i]());
  }
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject);
  ASSERT_EQ(S_OK, persist->GetClassID(&text));
  EXPECT_EQ(u"{87CB6C0F-B4AD-11D0-A75C-002018345407}", Str(text));
}

TEST_F(SearchQueryTest, EachClassIdMakesItsFlavour) {
  struct Case {
    const GUID* clsid;
    const char16_t* reported;
    bool global;
  } cases[] = {
      {&kKsSearchQueryClassId, u"{87CB6C0F-B4AD-11D0-A75C-002018345407}", false},
      {&kKsStoredSearchQueryClassId, u"{87CB6C0F-B4AD-11D0-A75C-002018345407}", false},
      {&kKsGlobalSearchQueryClassId, u"{09FCD33F-A895-4CA8-A40C-553BB7FA5095}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.reported));
    ComPtr<IUnknown> made;
    ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&made)));
    BStr text;
    ASSERT_EQ(S_OK, As<IPersistKSObject>(made.Get(), IID_IPersistKSObject)->GetClassID(&text));
    EXPECT_EQ(c.reported, Str(text));
    EXPECT_EQ(c.global, As<IKSGlobalSearchQuery>(made.Get(), IID_IKSGlobalSearchQuery) != nullptr);
    EXPECT_TRUE(As<IKSSearchQuery>(made.Get(), IID_IKSSearchQuery));
    EXPECT_TRUE(As<IKSHybridPartsFilter>(made.Get(), IID_IKSHybridPartsFilter));
  }
}

TEST_F(SearchQueryTest, NamesAreUniqueInTheirScope) {
  ComPtr<IKSStoredSearchQuery> twin, other;
  EXPECT_EQ(KSEDM_E_SEARCHQUERYALREADYEXISTS, NewStored(u"Mine", &twin));
  ASSERT_EQ(S_OK, NewStored(nullptr, &other)) << Text();
  BStr name, display;
  ASSERT_EQ(S_OK, other->get_Name(&name));
  ASSERT_EQ(S_OK, other->get_DisplayName(&display));
  EXPECT_EQ(u"SearchQuery", Str(name).substr(0, 11));
  EXPECT_EQ(u"New Search Query", Str(display));
  EXPECT_EQ(S_FALSE, other->put_DisplayName(display.Get()));
  EXPECT_EQ(KSEDM_E_SEARCHQUERYALREADYEXISTS, other->put_DisplayName(BStr(u"Mine")));
  // A shared query of the same name lives in the shared scope.
  ComPtr<IKSGlobalSearchQuery> shared, sharedTwin;
  ASSERT_EQ(S_OK, NewGlobal(u"Mine", &shared)) << Text();
  EXPECT_EQ(KSEDM_E_SEARCHQUERYALREADYEXISTS, NewGlobal(u"Mine", &sharedTwin));
  GUID storedLink{}, sharedLink{};
  ASSERT_EQ(S_OK, Wrapper(query_.Get())->ScopeLink(&storedLink));
  ASSERT_EQ(S_OK, Wrapper(shared.Get())->ScopeLink(&sharedLink));
  EXPECT_EQ(kKsGlobalSearchQueriesLink, sharedLink);
  EXPECT_NE(kKsStoredSearchQueriesLink, storedLink);  // folded with the user's name
  EXPECT_EQ(0, memcmp(&kKsStoredSearchQueriesLink, &storedLink, 10));
}

TEST_F(SearchQueryTest, OnlyASharedQueryMovesItsPrivilegeWithItsName) {
  ComPtr<IKSGlobalSearchQuery> shared;
  ASSERT_EQ(S_OK, NewGlobal(u"Weekly", &shared)) << Text();
  ComPtr<IKSObject> privilege = NewPrivilege(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Weekly");
  EXPECT_EQ(S_OK, shared->put_Name(BStr(u"Weekly"))) << Text();
  EXPECT_EQ(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Weekly", InternalName(privilege.Get()));
  ASSERT_EQ(S_OK, shared->put_Name(BStr(u"Monthly"))) << Text();
  EXPECT_EQ(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Monthly", InternalName(privilege.Get()));
  BStr name;
  ASSERT_EQ(S_OK, shared->get_Name(&name));
  EXPECT_EQ(u"Monthly", Str(name));

  // A user's own query named like the shared one has no privilege: renaming it leaves the shared one's alone.
  ComPtr<IKSStoredSearchQuery> own;
  ASSERT_EQ(S_OK, NewStored(u"Own", &own)) << Text();
  ASSERT_EQ(S_OK, own->put_Name(BStr(u"Monthly"))) << Text();
  ASSERT_EQ(S_OK, own->put_Name(BStr(u"Yearly"))) << Text();
  EXPECT_EQ(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE_Monthly", InternalName(privilege.Get()));
  ASSERT_EQ(S_OK, own->get_Name(&name));
  EXPECT_EQ(u"Yearly", Str(name));
}

// ---- Stored folder search queries

class FolderSearchQueryTest : public SearchQueryTest {
 protected:
  HRESULT NewFolderQuery(const char16_t* name, IKSStoredFolderSearchQuery** out) {
    ComPtr<IKSObject> object = NewObject(u"KSFolderSearchQuery", nullptr);
    HRESULT hr = edm::CKSStoredFolderSearchQuery::CreateNew(error_, nullptr, object.Get(), owner_.Get(), name, out);
    if (FAILED(hr)) return hr;
    GUID link{};
    hr = static_cast<edm::CKSStoredFolderSearchQuery*>(*out)->ScopeLink(&link);
    return SUCCEEDED(hr) ? owner_->AddRelation(nullptr, object.Get(), link, 1) : hr;
  }
};

TEST_F(FolderSearchQueryTest, ANewQueryReadsItsDefaultsAndKeepsItsSettings) {
  ComPtr<IKSStoredFolderSearchQuery> query;
  ASSERT_EQ(S_OK, NewFolderQuery(u"Mine", &query)) << Text();
  VARIANT_BOOL flag = VARIANT_TRUE;
  BStr text;
  LONG area = -1;
  ComPtr<IKSSearchArea> searchArea = As<IKSSearchArea>(query.Get(), IID_IKSSearchArea);
  ASSERT_TRUE(searchArea);
  EXPECT_EQ(S_OK, query->get_LogicalOr(&flag)) << Text();
  EXPECT_EQ(VARIANT_FALSE, flag);
  flag = VARIANT_TRUE;
  EXPECT_EQ(S_OK, query->get_ExcludeBasicFolders(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, query->get_Wildcard(&text));
  EXPECT_EQ(u"", Str(text));
  EXPECT_EQ(S_OK, searchArea->get_SearchArea(&area));
  EXPECT_EQ(0, area);
  ASSERT_EQ(S_OK, query->put_ExcludeBasicFolders(VARIANT_TRUE));
  ASSERT_EQ(S_OK, query->put_Wildcard(nullptr));
  ASSERT_EQ(S_OK, searchArea->put_SearchArea(2, BStr(u"\\Plans")));
  EXPECT_EQ(E_INVALIDARG, searchArea->put_SearchArea(3, nullptr));
  EXPECT_EQ(S_OK, query->get_ExcludeBasicFolders(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, searchArea->get_SearchArea(&area));
  EXPECT_EQ(2, area);
  EXPECT_EQ(E_POINTER, query->get_Wildcard(nullptr));
  // Property filters: names unique on the query, generated names distinct.
  ComPtr<IKSPropertyFilter> first, twin, a, b;
  ASSERT_EQ(S_OK, query->NewPropertyFilter(BStr(u"Size"), &first)) << Text();
  EXPECT_EQ(KSEDM_E_PROPERTYFILTERALREADYEXISTS, query->NewPropertyFilter(BStr(u"Size"), &twin));
  ASSERT_EQ(S_OK, query->NewPropertyFilter(nullptr, &a)) << Text();
  ASSERT_EQ(S_OK, query->NewPropertyFilter(nullptr, &b)) << Text();
  BStr nameA, nameB;
  ASSERT_EQ(S_OK, a->get_Name(&nameA));
  ASSERT_EQ(S_OK, b->get_Name(&nameB));
  EXPECT_NE(Str(nameA), Str(nameB));
}

TEST_F(FolderSearchQueryTest, NamesAreTheUsersOwnAndAnUnboundQueryKnowsOnlyItsClass) {
  ComPtr<IKSStoredFolderSearchQuery> query, twin;
  ASSERT_EQ(S_OK, NewFolderQuery(u"Mine", &query)) << Text();
  EXPECT_EQ(KSEDM_E_FOLDERSEARCHQUERYALREADYEXISTS, NewFolderQuery(u"Mine", &twin));
  GUID link{};
  ASSERT_EQ(S_OK, static_cast<edm::CKSStoredFolderSearchQuery*>(query.Get())->ScopeLink(&link));
  EXPECT_EQ(0, memcmp(&kKsStoredFolderSearchQueriesLink, &link, 10));
  EXPECT_NE(kKsStoredFolderSearchQueriesLink, link);  // folded with the user's name

  ComPtr<IUnknown> unbound;
  ASSERT_EQ(S_OK, edm::CKSStoredFolderSearchQuery::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IKSStoredFolderSearchQuery> face = As<IKSStoredFolderSearchQuery>(unbound.Get(), IID_IKSStoredFolderSearchQuery);
  VARIANT_BOOL flag = VARIANT_FALSE;
  BStr text;
  ComPtr<IKSTableViewCollection> collection;
  EXPECT_EQ(KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED, face->get_LogicalOr(&flag));
  EXPECT_EQ(KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED, face->get_Name(&text));
  EXPECT_EQ(KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED, face->get_FolderTypes(&collection));
  EXPECT_EQ(KSEDM_E_FOLDERSEARCHQUERYNOTINITIALIZED,
            As<IKSSearchArea>(unbound.Get(), IID_IKSSearchArea)->put_SearchArea(0, nullptr));
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&text));
  EXPECT_EQ(u"{B2A261F9-4DD8-4BDA-9EC5-8A0D2A0A84AA}", Str(text));
  EXPECT_TRUE(As<IKSFolderSearchQuery2>(unbound.Get(), IID_IKSFolderSearchQuery2));
}

}  // namespace
