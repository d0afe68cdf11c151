// The repository's query entry points on a real section: stored search queries executed into table views (with
// columns given as objects, names or left out, sorted, within a scope), the argument rules of the simple forms,
// folder search queries (search area, folder types, plain folders, property conditions, name pattern), stored
// property filters evaluated on documents and on folders, a closed repository, and the same through the
// repository's own automation methods.
#include "repository/CKSDocumentRepository.h"
#include "workflow/CKSProjectWorkflowInterlock.h"
#include "workflow/CKSPropertyFilter.h"
#include "search/CKSQueryExecution.h"
#include "search/CKSSearchQuery.h"
#include "search/CKSStoredFolderSearchQuery.h"
#include "edm/KsEdmCodes.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using edm::CKSQueryExecution;
using Names = std::vector<std::u16string>;

constexpr LONG kGreater = 5, kEqual = 1;

// The vault:  \ (root folder)
//               Projects: A (count 1), B (count 2)
//                 Sub: C (count 3)
//               Archive: D (count 4)
//               Typed (a folder of the folder type "Drawings"): T (count 5)
class SearchExecutionTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    WorkflowClass(u"KSStoredSearchQuery", u"KSStoredSearchQueryPropertySet",
                  {{u"_PET2_LOCAL_WILDCARD", kText}, {u"_PET2_LOCAL_SEARCHAREA", kLong},
                   {u"_PET2_LOCAL_LIMITTOFOLDERPATH", kText}, {u"_PET2_LOCAL_INCDOCSCHANGEDSINCE", kDate},
                   {u"_PET2_LOCAL_INCLUDEHYBRIDPARTS", kBool}, {u"_PET2_LOCAL_LOGICALOR", kBool},
                   {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", kBool}});
    WorkflowClass(u"KSFolderSearchQuery", u"KSFolderSearchQueryPropertySet",
                  {{u"_PET2_LOCAL_WILDCARD", kText}, {u"_PET2_LOCAL_SEARCHAREA", kLong},
                   {u"_PET2_LOCAL_LIMITTOFOLDERPATH", kText}, {u"_PET2_LOCAL_LOGICALOR", kBool},
                   {u"_PET2_LOCAL_EXCLUDE_KSFOLDER", kBool}});
    // The filters are read through their owners' collections, as the filter class's wrappers.
    ASSERT_TRUE(NewFilterObject());
    ASSERT_NO_FATAL_FAILURE(RegisterWrapper(u"KSPropertyFilter", CLSID_KSPropertyFilter,
                                            &CreateWrapper<edm::CKSPropertyFilter, IKSPropertyFilter>));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSDrawingFolder"), &typedClass_)) << Text();
    rootFolder_ = Folder(root.Get(), NewFolder(u"Root"), kKsRootFolderLink);
    ComPtr<IKSObject> projects = Folder(rootFolder_.Get(), NewFolder(u"Projects"));
    ComPtr<IKSObject> sub = Folder(projects.Get(), NewFolder(u"Sub"));
    ComPtr<IKSObject> archive = Folder(rootFolder_.Get(), NewFolder(u"Archive"));
    ComPtr<IKSObject> typed = Folder(rootFolder_.Get(), NewObject(typedClass_.Get(), u"Typed"));
    folders_ = {{u"Projects", projects}, {u"Sub", sub}, {u"Archive", archive}, {u"Typed", typed}};
    docs_[u"A"] = Document(projects.Get(), u"A", 1);
    docs_[u"B"] = Document(projects.Get(), u"B", 2);
    docs_[u"C"] = Document(sub.Get(), u"C", 3);
    docs_[u"D"] = Document(archive.Get(), u"D", 4);
    docs_[u"T"] = Document(typed.Get(), u"T", 5);
    folderType_ = NewOwner(u"Drawings");
    ASSERT_EQ(S_OK, folderType_->AddRelation(nullptr, PersistentOf(typedClass_.Get()).Get(), kKsTypeClassLink, 0));
    ASSERT_EQ(S_OK, SetAttribute(typed.Get(), u"Plans.Count", VariantValue(LONG(7)).Get())) << Text();
    ASSERT_EQ(S_OK, SetAttribute(archive.Get(), u"Plans.Count", VariantValue(LONG(8)).Get())) << Text();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    owner_ = NewOwner(u"Owner");
    ComPtr<IKSObject> object = NewObject(classes_.at(u"KSStoredSearchQuery").Get(), nullptr);
    ASSERT_EQ(S_OK, edm::CKSSearchQuery::CreateStored(repository_->Error(), nullptr, object.Get(), owner_.Get(),
                                                      u"Mine", &query_))
        << Text();
    queryObject_ = object;
    object = NewObject(classes_.at(u"KSFolderSearchQuery").Get(), nullptr);
    ASSERT_EQ(S_OK, edm::CKSStoredFolderSearchQuery::CreateNew(repository_->Error(), nullptr, object.Get(),
                                                               owner_.Get(), u"Folders", &folderQuery_))
        << Text();
    folderQueryObject_ = object;
  }
  void TearDown() override {
    query_.Reset();
    folderQuery_.Reset();
    queryObject_.Reset();
    folderQueryObject_.Reset();
    owner_.Reset();
    repository_.Reset();
    docs_.clear();
    folders_.clear();
    folderType_.Reset();
    rootFolder_.Reset();
    typedClass_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, ComPtr<IKSObject> folder, const GUID& link = kKsFolderContainmentLink) {
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), link, 0)) << Text();
    EXPECT_EQ(S_OK, SetAttribute(folder.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(true).Get()));
    return folder;
  }
  ComPtr<IKSObject> Document(IKSObject* folder, const char16_t* name, LONG count) {
    ComPtr<IKSObject> document = NewObject(documentClass_.Get(), name);
    EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0));
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false).Get()));
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"Plans.Count", VariantValue(count).Get())) << Text();
    return document;
  }
  // A stored property filter "Count <op> value" below owner (a persistent object).
  ComPtr<IKSPropertyFilter> CountFilter(IKSObject* owner, LONG op, LONG value, bool link = true) {
    ComPtr<IKSObject> object = NewFilterObject();
    ComPtr<IKSPropertyFilter> filter;
    EXPECT_EQ(S_OK, edm::CKSPropertyFilter::CreateNew(repository_->Error(), nullptr, object.Get(), owner, nullptr,
                                                     &filter))
        << Text();
    if (link) { EXPECT_EQ(S_OK, owner->AddRelation(nullptr, object.Get(), kKsPropertyFilterOwnerLink, 1)); }
    EXPECT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Count"))) << Text();
    EXPECT_EQ(S_OK, filter->put_Operator(op));
    EXPECT_EQ(S_OK, filter->put_Value(VariantValue(value).Get()));
    return filter;
  }
  std::string RepositoryText() { return WideToUtf8(EdmDescription(repository_->Error())); }
  std::u16string NameOf(const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    return object ? DisplayName(object.Get()) : u"?";
  }
  // The rows' objects by name, in the view's order.
  Names Rows(IKSTableViewROCollection* view) {
    if (!view) return {u"<no view>"};
    ComPtr<IKSTableView2> table = As<IKSTableView2>(view, IID_IKSTableView2);
    LONG count = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&count));
    Names names;
    for (LONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, table->GetRowId(i, &id));
      names.push_back(NameOf(id));
    }
    return names;
  }
  static Names Sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
  }
  Names NamesOf(IKSObjectQuery* query) {
    if (!query) return {u"<no query>"};
    ComPtr<IKSEngineQuery> engine;
    EXPECT_EQ(S_OK, query->get_EngineQuery(&engine));
    ULONG count = 0;
    EXPECT_EQ(S_OK, engine->Count(&count));
    Names names;
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, engine->GetAt(i, &id));
      names.push_back(NameOf(id));
    }
    return Sorted(names);
  }
  ComPtr<IKSObjectQuery> QueryOf(std::vector<IKSObject*> objects) {
    ComPtr<IKSObjectQuery> all;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all));
    ComPtr<IKSEngineQuery> engine, set;
    EXPECT_EQ(S_OK, all->get_EngineQuery(&engine));
    EXPECT_EQ(S_OK, engine->CreateEmpty(&set));
    for (IKSObject* object : objects) {
      GUID id = IdOf(object);
      EXPECT_EQ(S_OK, set->Add(&id));
    }
    ComPtr<IKSObjectQuery> query;
    EXPECT_EQ(S_OK, As<IKSSection2>(section_.Get(), IID_IKSSection2)->CreateQueryFromEngineQuery(set.Get(), &query));
    return query;
  }
  static VariantValue Columns(std::vector<VariantValue> items) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(items.size()));
    for (LONG i = 0; i < static_cast<LONG>(items.size()); ++i) SafeArrayPutElement(array, &i, items[i].Ptr());
    VariantValue value;
    value.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    value.Ptr()->parray = array;
    return value;
  }
  Names Execute(IUnknown* query, IUnknown* scope = nullptr) {
    CKSQueryExecution execution(*repository_);
    ComPtr<IKSTableViewROCollection> view;
    EXPECT_EQ(S_OK, execution.ExecuteQuery(query, nullptr, -1, scope, &view)) << RepositoryText();
    return Sorted(Rows(view.Get()));
  }
  Names ExecuteFolders(IUnknown* scope = nullptr) {
    CKSQueryExecution execution(*repository_);
    ComPtr<IKSTableViewROCollection> view;
    EXPECT_EQ(S_OK, execution.ExecuteFolderQuery(folderQuery_.Get(), nullptr, -1, scope, &view)) << RepositoryText();
    return Sorted(Rows(view.Get()));
  }
  IKSSearchArea* Area(IUnknown* query) { return As<IKSSearchArea>(query, IID_IKSSearchArea).Get(); }

  ComPtr<IKSClass> typedClass_;
  ComPtr<IKSObject> rootFolder_, folderType_, owner_, queryObject_, folderQueryObject_;
  std::map<std::u16string, ComPtr<IKSObject>> docs_, folders_;
  ComPtr<CKSDocumentRepository> repository_;
  ComPtr<IKSStoredSearchQuery> query_;
  ComPtr<IKSStoredFolderSearchQuery> folderQuery_;
};

TEST_F(SearchExecutionTest, AStoredQueryIsExecutedIntoATableView) {
  EXPECT_EQ((Names{u"A", u"B", u"C", u"D", u"T"}), Execute(query_.Get()));
  CountFilter(queryObject_.Get(), kGreater, 1);
  ASSERT_EQ(S_OK, Area(query_.Get())->put_SearchArea(1, BStr(u"\\Projects")));
  EXPECT_EQ((Names{u"B", u"C"}), Execute(query_.Get()));
  ComPtr<IKSObjectQuery> scope = QueryOf({docs_[u"A"].Get(), docs_[u"B"].Get()});
  EXPECT_EQ((Names{u"B"}), Execute(query_.Get(), scope.Get()));
  ASSERT_EQ(S_OK, query_->put_Wildcard(BStr(u"C*")));
  EXPECT_EQ((Names{u"C"}), Execute(query_.Get()));
  ASSERT_EQ(S_OK, Area(query_.Get())->put_SearchArea(1, BStr(u"\\Nowhere")));
  EXPECT_EQ(Names{}, Execute(query_.Get()));
}

TEST_F(SearchExecutionTest, ColumnsAreLeftOutGivenAsAnObjectOrAsNames) {
  CKSQueryExecution execution(*repository_);
  ASSERT_EQ(S_OK, Area(query_.Get())->put_SearchArea(1, BStr(u"\\Projects")));
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IKSTableViewROCollection> view;
  ASSERT_EQ(S_OK, execution.ExecuteQuery2(query_.Get(), missing.Get(), 0, -1, nullptr, &view)) << RepositoryText();
  EXPECT_EQ((Names{u"A", u"B", u"C"}), Sorted(Rows(view.Get())));
  VariantValue named = Columns({VariantValue(u"Plans.Title"), VariantValue(u"Plans.Count")});
  ASSERT_EQ(S_OK, execution.ExecuteQuery2(query_.Get(), named.Get(), 0, 0x40000001, nullptr, &view))
      << RepositoryText();
  EXPECT_EQ((Names{u"C", u"B", u"A"}), Rows(view.Get()));  // by count, descending
  EXPECT_EQ(E_INVALIDARG, execution.ExecuteQuery2(query_.Get(), VariantValue(LONG(3)).Get(), 0, -1, nullptr, &view));
  EXPECT_EQ(nullptr, view.Get());
}

TEST_F(SearchExecutionTest, TheSimpleFormsCheckTheirColumnsAndSort) {
  ASSERT_EQ(S_OK, Area(query_.Get())->put_SearchArea(1, BStr(u"\\Projects")));
  const VariantValue two = Columns({VariantValue(u"Plans.Title"), VariantValue(u"Plans.Count")});
  const VariantValue withNumber = Columns({VariantValue(u"Plans.Title"), VariantValue(LONG(2))});
  const VariantValue none = Columns({});
  struct Case {
    const char* what;
    const VariantValue* columns;
    LONG sort;
    HRESULT hr;
    Names rows;  // in the view's order; empty: not compared
  } cases[] = {
      {"unsorted", &two, -1, S_OK, {}},
      {"the second column descending", &two, 0x40000001, S_OK, {u"C", u"B", u"A"}},
      {"the second column ascending", &two, 1, S_OK, {u"A", u"B", u"C"}},
      {"a column out of range", &two, 2, E_INVALIDARG, {}},
      {"a negative column", &two, -2, E_INVALIDARG, {}},
      {"a column that is no name", &withNumber, -1, E_INVALIDARG, {}},
      {"no columns", &none, -1, E_INVALIDARG, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSQueryExecution execution(*repository_);
    ComPtr<IKSTableViewROCollection> view;
    EXPECT_EQ(c.hr, execution.ExecuteSimpleQuery(query_.Get(), c.columns->Get(), c.sort, nullptr, &view))
        << RepositoryText();
    if (c.hr != S_OK) continue;
    const Names rows = Rows(view.Get());
    EXPECT_EQ(c.rows.empty() ? Sorted(rows) : c.rows, c.rows.empty() ? (Names{u"A", u"B", u"C"}) : rows);
  }
  CKSQueryExecution execution(*repository_);
  ComPtr<IKSTableViewROCollection> view;
  EXPECT_EQ(E_INVALIDARG, execution.ExecuteSimpleQuery(nullptr, two.Get(), -1, nullptr, &view));
}

TEST_F(SearchExecutionTest, FolderQueriesFindFoldersByAreaTypeConditionAndName) {
  EXPECT_EQ((Names{u"Archive", u"Projects", u"Root", u"Sub", u"Typed"}), ExecuteFolders());
  ASSERT_EQ(S_OK, folderQuery_->put_ExcludeBasicFolders(VARIANT_TRUE));
  EXPECT_EQ(Names{u"Typed"}, ExecuteFolders());  // only configurable folders
  ASSERT_EQ(S_OK, folderQueryObject_->AddRelation(nullptr, folderType_.Get(), kKsInterlockFolderTypeLink, 0));
  EXPECT_EQ(Names{u"Typed"}, ExecuteFolders());
  ASSERT_EQ(S_OK, folderQuery_->put_ExcludeBasicFolders(VARIANT_FALSE));
  EXPECT_EQ((Names{u"Archive", u"Projects", u"Root", u"Sub", u"Typed"}), ExecuteFolders());  // typed and plain
  struct Case {
    const char* what;
    LONG area;
    const char16_t* path;
    Names folders;
  } areas[] = {
      {"a folder and every folder below it", 1, u"\\Projects", {u"Projects", u"Sub"}},
      {"a folder's sub-folders", 2, u"\\", {u"Archive", u"Projects", u"Typed"}},
      {"a path that names no folder", 1, u"\\Nowhere", {}},
      {"a path that names a document", 2, u"\\Projects\\A", {}},
  };
  for (const Case& c : areas) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(S_OK, Area(folderQuery_.Get())->put_SearchArea(c.area, BStr(c.path)));
    EXPECT_EQ(c.folders, ExecuteFolders());
  }
  ASSERT_EQ(S_OK, Area(folderQuery_.Get())->put_SearchArea(0, nullptr));
  CountFilter(folderQueryObject_.Get(), kGreater, 6);
  EXPECT_EQ((Names{u"Archive", u"Typed"}), ExecuteFolders());
  ASSERT_EQ(S_OK, folderQuery_->put_Wildcard(BStr(u"Ar*")));
  EXPECT_EQ(Names{u"Archive"}, ExecuteFolders());
}

TEST_F(SearchExecutionTest, StoredFiltersNarrowDocumentsAndFolders) {
  ComPtr<IKSObject> holder = NewOwner(u"Holder");
  std::vector<ComPtr<IKSPropertyFilter>> filters = {CountFilter(holder.Get(), kEqual, 2),
                                                    CountFilter(holder.Get(), kEqual, 4)};
  ComPtr<IKSObjectQuery> filterQuery = QueryOf({PersistentOf(filters[0].Get()).Get(),
                                                PersistentOf(filters[1].Get()).Get()});
  struct Case {
    const char* what;
    int folders;
    int logicalOr;
    Names found;
  } cases[] = {
      {"documents, all", 0, 0, {}},
      {"documents, any", 0, 1, {u"B", u"D"}},
      {"documents, any by a number other than 1", 0, 5, {u"B", u"D"}},
      {"folders, any", 1, 1, {u"B", u"D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSQueryExecution execution(*repository_);
    ComPtr<IKSObjectQuery> candidates = QueryOf({docs_[u"A"].Get(), docs_[u"B"].Get(), docs_[u"D"].Get()});
    IKSObjectQuery* raw = candidates.Detach();
    EXPECT_EQ(S_OK, execution.EvaluateFilterQueryEx(c.folders, c.logicalOr, filterQuery.Get(), &raw))
        << RepositoryText();
    candidates.Attach(raw);
    EXPECT_EQ(c.found, NamesOf(candidates.Get()));
  }
  // No filters: the candidates stay.
  CKSQueryExecution execution(*repository_);
  ComPtr<IKSObjectQuery> candidates = QueryOf({docs_[u"A"].Get()});
  IKSObjectQuery* raw = candidates.Get();
  EXPECT_EQ(S_OK, execution.EvaluateFilterQuery(1, QueryOf({}).Get(), &raw));
  EXPECT_EQ(candidates.Get(), raw);
  EXPECT_EQ(E_INVALIDARG, execution.EvaluateFilterQuery(1, nullptr, &raw));
}

TEST_F(SearchExecutionTest, InterlocksNarrowTheirCandidates) {
  // A project interlock: its property filters as folder conditions.
  ComPtr<IKSObject> object = NewProjectInterlockObject();
  ComPtr<IKSWorkflowInterlock> interlock;
  ASSERT_EQ(S_OK, edm::CKSProjectWorkflowInterlock::CreateNew(repository_->Error(), nullptr, object.Get(),
                                                              owner_.Get(), u"Permits", &interlock))
      << Text();
  // The interlock object as its model class hands it out (the folder-query face is the interlock's own).
  ComPtr<IKSFolderSearchQuery> folderFace;
  ASSERT_EQ(S_OK, edm::CKSProjectWorkflowInterlock::CreateInstanceDirect(nullptr, &folderFace));
  ASSERT_EQ(S_OK, As<IPersistKSObject>(folderFace.Get(), IID_IPersistKSObject)->InitializeObject(section_.Get(),
                                                                                                  object.Get()))
      << Text();
  CKSQueryExecution execution(*repository_);
  ComPtr<IKSObjectQuery> candidates =
      QueryOf({folders_[u"Projects"].Get(), folders_[u"Archive"].Get(), folders_[u"Typed"].Get()});
  IKSObjectQuery* raw = candidates.Get();
  raw->AddRef();
  EXPECT_EQ(S_OK, execution.EvaluateWorkflowInterlockQuery(0, folderFace.Get(), &raw)) << RepositoryText();
  EXPECT_EQ((Names{u"Archive", u"Projects", u"Typed"}), NamesOf(raw));  // no filters: unchanged
  CountFilter(object.Get(), kGreater, 7);
  EXPECT_EQ(S_OK, execution.EvaluateWorkflowInterlockQuery(0, folderFace.Get(), &raw)) << RepositoryText();
  EXPECT_EQ(Names{u"Archive"}, NamesOf(raw));
  raw->Release();
  // A document interlock is a document search within the candidates.
  CountFilter(queryObject_.Get(), kGreater, 1);
  candidates = QueryOf({docs_[u"A"].Get(), docs_[u"B"].Get(), docs_[u"D"].Get()});
  raw = candidates.Detach();
  EXPECT_EQ(S_OK, execution.EvaluateWorkflowInterlockQuery(1, query_.Get(), &raw)) << RepositoryText();
  candidates.Attach(raw);
  EXPECT_EQ((Names{u"B", u"D"}), NamesOf(candidates.Get()));
  // An interlock of the wrong kind for the switch is refused.
  raw = candidates.Get();
  EXPECT_EQ(E_NOINTERFACE, execution.EvaluateWorkflowInterlockQuery(1, folderFace.Get(), &raw));
  EXPECT_EQ(E_NOINTERFACE, execution.EvaluateWorkflowInterlockQuery(0, query_.Get(), &raw));
  EXPECT_EQ(candidates.Get(), raw);
}

TEST_F(SearchExecutionTest, AMultiContextQueryFindsInEveryContext) {
  CountFilter(queryObject_.Get(), kGreater, 3);
  CKSQueryExecution execution(*repository_);
  ComPtr<IKSObjectQuery> found;
  ASSERT_EQ(S_OK, execution.BuildMultiContextQuery(query_.Get(), &found)) << RepositoryText();
  EXPECT_EQ((Names{u"D", u"T"}), NamesOf(found.Get()));
  EXPECT_EQ(E_INVALIDARG, execution.BuildMultiContextQuery(nullptr, &found));
}

TEST_F(SearchExecutionTest, AClosedRepositoryRunsNoQuery) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  CKSQueryExecution execution(*closed);
  ComPtr<IKSTableViewROCollection> view;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, execution.ExecuteQuery(query_.Get(), nullptr, -1, nullptr, &view));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, execution.ExecuteFolderQuery(folderQuery_.Get(), nullptr, -1, nullptr, &view));
  ComPtr<IKSObjectQuery> candidates = QueryOf({docs_[u"A"].Get()});
  IKSObjectQuery* raw = candidates.Get();
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, execution.EvaluateFilterQuery(0, candidates.Get(), &raw));
}

// The repository's methods hand their work to the execution: queries and filters given as automation objects,
// results and narrowed candidates handed back as automation objects, a caller's candidates kept on failure.
TEST_F(SearchExecutionTest, TheRepositoryRunsQueriesThroughItsAutomationFace) {
  IKSDocumentRepository31* face = repository_.Get();
  ComPtr<IDispatch> query = As<IDispatch>(query_.Get(), IID_IDispatch);
  ComPtr<IDispatch> folderQuery = As<IDispatch>(folderQuery_.Get(), IID_IDispatch);
  auto rows = [&](IDispatch* result) {
    return result ? Rows(As<IKSTableViewROCollection>(result, IID_IKSTableViewROCollection).Get()) : Names{u"-"};
  };
  CountFilter(queryObject_.Get(), kGreater, 1);
  ASSERT_EQ(S_OK, Area(query_.Get())->put_SearchArea(1, BStr(u"\\Projects")));
  ComPtr<IDispatch> result;
  ASSERT_EQ(S_OK, face->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result)) << RepositoryText();
  EXPECT_EQ((Names{u"B", u"C"}), Sorted(rows(result.Get())));
  ComPtr<IDispatch> scope = As<IDispatch>(QueryOf({docs_[u"A"].Get(), docs_[u"B"].Get()}).Get(), IID_IDispatch);
  ASSERT_EQ(S_OK, face->ExecuteQuery(query.Get(), nullptr, -1, scope.Get(), &result)) << RepositoryText();
  EXPECT_EQ(Names{u"B"}, rows(result.Get()));
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(S_OK, face->ExecuteQuery2(query.Get(), missing.Get(), 0, -1, nullptr, &result)) << RepositoryText();
  EXPECT_EQ((Names{u"B", u"C"}), Sorted(rows(result.Get())));
  const VariantValue named = Columns({VariantValue(u"Plans.Title"), VariantValue(u"Plans.Count")});
  ASSERT_EQ(S_OK, face->ExecuteQuery2(query.Get(), named.Get(), 0, 0x40000001, nullptr, &result)) << RepositoryText();
  EXPECT_EQ((Names{u"C", u"B"}), rows(result.Get()));  // the second long sorts: by count, descending
  ASSERT_EQ(S_OK, face->ExecuteSimpleQuery(query.Get(), named.Get(), 1, nullptr, &result)) << RepositoryText();
  EXPECT_EQ((Names{u"B", u"C"}), rows(result.Get()));
  EXPECT_EQ(E_INVALIDARG, face->ExecuteSimpleQuery(query.Get(), named.Get(), 2, nullptr, &result));
  EXPECT_EQ(nullptr, result.Get());
  ASSERT_EQ(S_OK, Area(folderQuery_.Get())->put_SearchArea(1, BStr(u"\\Projects")));
  ASSERT_EQ(S_OK, face->ExecuteFolderQuery(folderQuery.Get(), nullptr, -1, nullptr, &result)) << RepositoryText();
  EXPECT_EQ((Names{u"Projects", u"Sub"}), Sorted(rows(result.Get())));
  ASSERT_EQ(S_OK, face->ExecuteSimpleFolderQuery(folderQuery.Get(), named.Get(), -1, nullptr, &result))
      << RepositoryText();
  EXPECT_EQ((Names{u"Projects", u"Sub"}), Sorted(rows(result.Get())));
  EXPECT_EQ(S_OK, face->ExecuteMultiContextQuery(query.Get(), nullptr, -1, &result)) << RepositoryText();

  // Stored filters and a document interlock narrow candidates handed in as automation objects.
  ComPtr<IKSObject> holder = NewOwner(u"Holder");
  std::vector<ComPtr<IKSPropertyFilter>> filters = {CountFilter(holder.Get(), kEqual, 2),
                                                    CountFilter(holder.Get(), kEqual, 4)};
  ComPtr<IDispatch> filterQuery = As<IDispatch>(
      QueryOf({PersistentOf(filters[0].Get()).Get(), PersistentOf(filters[1].Get()).Get()}).Get(), IID_IDispatch);
  auto candidates = [&] {
    return As<IDispatch>(QueryOf({docs_[u"A"].Get(), docs_[u"B"].Get(), docs_[u"D"].Get()}).Get(), IID_IDispatch);
  };
  // Evaluates through evaluate on a fresh set of candidates; the set as it comes back.
  auto narrowed = [&](auto&& evaluate) {
    IDispatch* set = candidates().Detach();
    EXPECT_EQ(S_OK, evaluate(&set)) << RepositoryText();
    ComPtr<IDispatch> owned;
    owned.Attach(set);
    return owned;
  };
  auto names = [&](IDispatch* set) {
    return set ? NamesOf(As<IKSObjectQuery>(set, IID_IKSObjectQuery).Get()) : Names{u"-"};
  };
  EXPECT_EQ((Names{u"B", u"D"}), names(narrowed([&](IDispatch** set) {
              return face->EvaluateFilterQuery(1, filterQuery.Get(), set);
            }).Get()));
  EXPECT_EQ(Names{}, names(narrowed([&](IDispatch** set) {  // both counts at once: none
              return face->EvaluateFilterQueryEx(1, 0, filterQuery.Get(), set);
            }).Get()));
  EXPECT_EQ(Names{u"B"}, names(narrowed([&](IDispatch** set) {  // count above 1, in the search area
              return face->EvaluateWorkflowInterlockQuery(1, query.Get(), set);
            }).Get()));
  // Candidates that are no object query, or no candidates at all, are refused and left as they were.
  IDispatch* kept = query.Get();
  EXPECT_EQ(E_NOINTERFACE, face->EvaluateFilterQuery(1, filterQuery.Get(), &kept));
  EXPECT_EQ(query.Get(), kept);
  IDispatch* none = nullptr;
  EXPECT_EQ(E_INVALIDARG, face->EvaluateFilterQuery(1, filterQuery.Get(), &none));
  EXPECT_EQ(E_POINTER, face->EvaluateWorkflowInterlockQuery(1, query.Get(), nullptr));

  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  ComPtr<IDispatch> set = candidates();
  IDispatch* raw = set.Get();
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &result));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->EvaluateFilterQuery(1, filterQuery.Get(), &raw));
  EXPECT_EQ(set.Get(), raw);
}

}  // namespace
