// Document searches on a real section through a repository bound to it: the search area (a folder, its sub-tree,
// with hybrid parts, a path that names no folder), the document types of stored and transient queries, the
// property filters, the name pattern and the "changed since" date together, the work-package context, the
// caller's scope, the global-search privilege, and a closed repository.
#include "repository/CKSDocumentRepository.h"
#include "search/CKSDocumentSearch.h"
#include "workflow/CKSPropertyFilter.h"
#include "edm/KsEdmCodes.h"
#include "ObjectsFakes.h"
#include "WorkflowTestModel.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomServer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using edm::CKSDocumentSearch;
using edm::KsSearchDefinition;
using Names = std::vector<std::u16string>;

// The vault:  \ (root folder)
//               Projects: A (count 1), B (count 2; holds the hybrid part P)
//                 Sub: C (count 3)
//               Archive: D (count 4), E (count 5, a drawing)
// Documents A-D and P are of the document class (type "Plain"), E of the drawing class (type "Drawing").
class SearchDocumentQueryTest : public WorkflowModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkflowModelTest::SetUp());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root));
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSDrawing"), &drawingClass_)) << Text();
    ASSERT_EQ(S_OK, drawingClass_->put_ProgID(BStr(u"{67CB6C80-B4AD-11D0-A75C-002018345407}"))) << Text();
    rootFolder_ = Folder(root.Get(), u"Root", kKsRootFolderLink);
    projects_ = Folder(rootFolder_.Get(), u"Projects");
    ComPtr<IKSObject> sub = Folder(projects_.Get(), u"Sub");
    ComPtr<IKSObject> archive = Folder(rootFolder_.Get(), u"Archive");
    docs_[u"A"] = Document(projects_.Get(), u"A", 1);
    docs_[u"B"] = Document(projects_.Get(), u"B", 2);
    docs_[u"C"] = Document(sub.Get(), u"C", 3);
    docs_[u"D"] = Document(archive.Get(), u"D", 4);
    docs_[u"E"] = Document(archive.Get(), u"E", 5, drawingClass_.Get());
    docs_[u"P"] = Document(nullptr, u"P", 6);
    ASSERT_EQ(S_OK, docs_[u"B"]->AddRelation(nullptr, docs_[u"P"].Get(), kKsRelatedItemLink, 0)) << Text();
    plain_ = DocumentType(u"Plain", documentClass_.Get());
    drawing_ = DocumentType(u"Drawing", drawingClass_.Get());
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get())) << Text();
    query_ = NewOwner(u"My search");
  }
  void TearDown() override {
    query_.Reset();
    repository_.Reset();
    docs_.clear();
    plain_.Reset();
    drawing_.Reset();
    projects_.Reset();
    rootFolder_.Reset();
    drawingClass_.Reset();
    WorkflowModelTest::TearDown();
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, const char16_t* name, const GUID& link = kKsFolderContainmentLink) {
    ComPtr<IKSObject> folder = NewFolder(name);
    EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), link, 0)) << Text();
    EXPECT_EQ(S_OK, SetAttribute(folder.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(true).Get()));
    return folder;
  }
  ComPtr<IKSObject> Document(IKSObject* folder, const char16_t* name, LONG count, IKSClass* cls = nullptr) {
    ComPtr<IKSObject> document = NewObject(cls ? cls : documentClass_.Get(), name);
    if (folder) {
      EXPECT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0));
    }
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false).Get()));
    EXPECT_EQ(S_OK, SetAttribute(document.Get(), u"Plans.Count", VariantValue(count).Get())) << Text();
    return document;
  }
  // A document type object linked to its class.
  ComPtr<IKSObject> DocumentType(const char16_t* name, IKSClass* cls) {
    ComPtr<IKSObject> type = NewOwner(name);
    EXPECT_EQ(S_OK, type->AddRelation(nullptr, PersistentOf(cls).Get(), kKsDocumentClassLink, 0)) << Text();
    return type;
  }
  KsSearchDefinition Stored() {
    KsSearchDefinition definition;
    definition.object = query_;
    return definition;
  }
  ComPtr<IKSPropertyFilter> CountFilter(LONG op, LONG value) {
    ComPtr<IKSObject> object = NewFilterObject();
    ComPtr<IKSPropertyFilter> filter;
    EXPECT_EQ(S_OK, edm::CKSPropertyFilter::CreateNew(repository_->Error(), nullptr, object.Get(), query_.Get(),
                                                     nullptr, &filter))
        << Text();
    EXPECT_EQ(S_OK, query_->AddRelation(nullptr, object.Get(), kKsPropertyFilterOwnerLink, 0));
    EXPECT_EQ(S_OK, filter->putref_PropertyDef(Def(u"Count"))) << Text();
    EXPECT_EQ(S_OK, filter->put_Operator(op));
    EXPECT_EQ(S_OK, filter->put_Value(VariantValue(value).Get()));
    return filter;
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
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
      if (object) names.push_back(DisplayName(object.Get()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string RepositoryText() { return WideToUtf8(EdmDescription(repository_->Error())); }
  Names Search(CKSDocumentSearch& search, const KsSearchDefinition& definition, IUnknown* scope = nullptr) {
    ComPtr<IKSObjectQuery> found;
    EXPECT_EQ(S_OK, search.PrepareDocumentQuery(definition, scope, &found)) << RepositoryText();
    return NamesOf(found.Get());
  }
  Names Search(const KsSearchDefinition& definition) {
    CKSDocumentSearch search(*repository_);
    return Search(search, definition);
  }
  // A query of the named documents.
  ComPtr<IKSObjectQuery> QueryOf(std::initializer_list<const char16_t*> names) {
    ComPtr<IKSObjectQuery> all;
    EXPECT_EQ(S_OK, section_->CreateQuery(0, 1, &all));
    ComPtr<IKSEngineQuery> engine, set;
    EXPECT_EQ(S_OK, all->get_EngineQuery(&engine));
    EXPECT_EQ(S_OK, engine->CreateEmpty(&set));
    for (const char16_t* name : names) {
      GUID id = IdOf(docs_.at(name).Get());
      EXPECT_EQ(S_OK, set->Add(&id));
    }
    ComPtr<IKSSection2> section2 = As<IKSSection2>(section_.Get(), IID_IKSSection2);
    ComPtr<IKSObjectQuery> query;
    EXPECT_EQ(S_OK, section2->CreateQueryFromEngineQuery(set.Get(), &query));
    return query;
  }

  ComPtr<IKSClass> drawingClass_;
  ComPtr<IKSObject> rootFolder_, projects_, plain_, drawing_, query_;
  std::map<std::u16string, ComPtr<IKSObject>> docs_;
  ComPtr<CKSDocumentRepository> repository_;
};

TEST_F(SearchDocumentQueryTest, TheSearchAreaLimitsTheDocuments) {
  struct Case {
    const char* what;
    LONG area;
    const char16_t* path;
    bool hybrid;
    Names expected;
  };
  const Case cases[] = {
      {"the whole vault", 0, u"", false, {u"A", u"B", u"C", u"D", u"E", u"P"}},
      {"a path without an area is no area", 0, u"\\Projects", false, {u"A", u"B", u"C", u"D", u"E", u"P"}},
      {"a folder and its sub-tree", 1, u"\\Projects", false, {u"A", u"B", u"C"}},
      {"a folder alone", 2, u"\\Projects", false, {u"A", u"B"}},
      {"a folder alone with the hybrid parts", 2, u"\\Projects", true, {u"A", u"B", u"P"}},
      {"the root folder's sub-tree", 1, u"\\", false, {u"A", u"B", u"C", u"D", u"E"}},
      {"a path that names nothing", 1, u"\\Nowhere", false, {}},
      {"a path that names a document", 1, u"\\Projects\\A", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KsSearchDefinition definition = Stored();
    definition.searchArea = c.area;
    definition.areaPath = c.path;
    definition.hybridParts = c.hybrid;
    EXPECT_EQ(c.expected, Search(definition));
  }
}

TEST_F(SearchDocumentQueryTest, DocumentTypesFiltersPatternAndDateNarrowTogether) {
  KsSearchDefinition definition = Stored();
  ASSERT_EQ(S_OK, query_->AddRelation(nullptr, drawing_.Get(), kKsFilterDocumentTypeLink, 0)) << Text();
  EXPECT_EQ(Names{u"E"}, Search(definition));
  ASSERT_EQ(S_OK, query_->AddRelation(nullptr, plain_.Get(), kKsFilterDocumentTypeLink, 0)) << Text();
  definition.searchArea = 1;
  definition.areaPath = u"\\Projects";
  EXPECT_EQ((Names{u"A", u"B", u"C"}), Search(definition));

  definition.filters = {CountFilter(5, 1)};
  EXPECT_EQ((Names{u"B", u"C"}), Search(definition));
  definition.filters.push_back(CountFilter(1, 5));
  definition.logicalOr = true;  // also E by its count, but E is outside the area
  EXPECT_EQ((Names{u"B", u"C"}), Search(definition));
  definition.wildcard = u"?";
  definition.filters.clear();
  EXPECT_EQ((Names{u"A", u"B", u"C"}), Search(definition));
  definition.wildcard = u"C";
  EXPECT_EQ(Names{u"C"}, Search(definition));

  // A transient query names its types itself.
  KsSearchDefinition transient;
  transient.transient = true;
  transient.documentTypes = {drawing_};
  EXPECT_EQ(Names{u"E"}, Search(transient));
}

TEST_F(SearchDocumentQueryTest, ChangedSinceTakesTheIndexMarkOrTheModificationTime) {
  for (auto& [name, document] : docs_) {
    ASSERT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._MODIFIED", VariantValue(40000.0).Get()));
  }
  VariantValue later(50000.0);
  later.Ptr()->vt = VT_DATE;
  ASSERT_EQ(S_OK, SetAttribute(docs_[u"C"].Get(), u"KSFSObjectPropertySet._MODIFIED", later.Get())) << Text();
  ASSERT_EQ(S_OK, SetAttribute(docs_[u"D"].Get(), u"_FTUPDATED", later.Get())) << Text();
  KsSearchDefinition definition = Stored();
  definition.changedSince = 45000.0;
  EXPECT_EQ((Names{u"C", u"D"}), Search(definition));
  definition.changedSince = 0;  // not set: no condition
  EXPECT_EQ(6u, Search(definition).size());
}

// A work-package context that answers with the documents A and D, recording the flags it was asked with.
class FixedContext : public edm::KsDocumentContext {
 public:
  explicit FixedContext(ComPtr<IKSObjectQuery> documents) : documents_(std::move(documents)) {}
  HRESULT GetWorkPackageContext(CKSError&, bool* has, bool* user) override {
    *has = true;
    *user = userMode;
    return S_OK;
  }
  HRESULT QueryDocumentsByContextPath(CKSError&, LONG flags, IKSObjectQuery** documents) override {
    asked.push_back(flags);
    *documents = ComPtr<IKSObjectQuery>(documents_).Detach();
    return S_OK;
  }
  bool userMode = false;
  std::vector<LONG> asked;

 private:
  ComPtr<IKSObjectQuery> documents_;
};

TEST_F(SearchDocumentQueryTest, TheWorkPackageContextBoundsTheSearchUnlessOutOfScopeIsShown) {
  FixedContext context(QueryOf({u"A", u"D"}));
  CKSDocumentSearch search(*repository_);
  search.SetDocumentContext(&context);
  KsSearchDefinition definition = Stored();
  EXPECT_EQ((Names{u"A", u"D"}), Search(search, definition));
  definition.hybridParts = true;
  context.userMode = true;
  ASSERT_EQ(S_OK, query_->AddRelation(nullptr, plain_.Get(), kKsFilterDocumentTypeLink, 0)) << Text();
  EXPECT_EQ((Names{u"A", u"D"}), Search(search, definition));
  EXPECT_EQ((std::vector<LONG>{0x2, 0x2 | 0x4 | 0x8}), context.asked);

  definition.outOfScope = true;  // every document of the types, the context not asked
  EXPECT_EQ((Names{u"A", u"B", u"C", u"D", u"P"}), Search(search, definition));
  ComPtr<IKSObjectQuery> all;
  ASSERT_EQ(S_OK, search.BuildSearchQuery(Stored(), true, &all)) << RepositoryText();
  EXPECT_EQ((Names{u"A", u"B", u"C", u"D", u"P"}), NamesOf(all.Get()));  // across all contexts: every one of the type
  EXPECT_EQ(2u, context.asked.size());
}

// In a user's own context the documents changed since the content index last ran are found by content terms too.
TEST_F(SearchDocumentQueryTest, AUsersOwnContextFindsDocumentsTheIndexHasNotSeen) {
  struct NoIndex : edm::KsContentSearch {
    HRESULT Find(CKSError&, const std::vector<edm::KsContentTerm>&, bool, std::vector<GUID>* ids) override {
      ids->clear();
      return S_OK;
    }
  } index;
  ComPtr<IKSPropertySet> contentSet;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"KSContentSearchPropertySet"), &contentSet)) << Text();
  defs_[u"Content"] = Define(contentSet.Get(), u"_PET0_REMOTE_SEARCHDOCUMENTCONTENT", kText);
  ComPtr<IKSObject> object = NewFilterObject();
  ComPtr<IKSPropertyFilter> words;
  ASSERT_EQ(S_OK, edm::CKSPropertyFilter::CreateNew(repository_->Error(), nullptr, object.Get(), query_.Get(), nullptr,
                                                   &words));
  ASSERT_EQ(S_OK, words->putref_PropertyDef(Def(u"Content"))) << Text();
  ASSERT_EQ(S_OK, words->put_Value(VariantValue(u"steel").Get()));
  VariantValue later(50000.0);
  later.Ptr()->vt = VT_DATE;
  ASSERT_EQ(S_OK, SetAttribute(docs_[u"D"].Get(), u"KSFSObjectPropertySet._MODIFIED", later.Get())) << Text();
  ComPtr<IKSServer7> server = As<IKSServer7>(server_.Get(), IID_IKSServer7);
  ASSERT_EQ(S_OK, server->SetLastFullTextFilter(BStr(u"Main").Get(), 45000.0)) << Text();

  FixedContext context(QueryOf({u"A", u"D"}));
  CKSDocumentSearch search(*repository_);
  search.SetDocumentContext(&context);
  search.SetContentSearch(&index);
  KsSearchDefinition definition = Stored();
  definition.filters = {words};
  EXPECT_EQ(Names(), Search(search, definition));  // not in user mode: the index alone
  context.userMode = true;
  EXPECT_EQ(Names{u"D"}, Search(search, definition));
}

TEST_F(SearchDocumentQueryTest, TheScopeIsIntersectedAndMustBeAQuery) {
  CKSDocumentSearch search(*repository_);
  ComPtr<IKSObjectQuery> scope = QueryOf({u"A", u"D", u"P"});
  KsSearchDefinition definition = Stored();
  definition.searchArea = 1;
  definition.areaPath = u"\\";
  EXPECT_EQ((Names{u"A", u"D"}), Search(search, definition, scope.Get()));
  ComPtr<IKSObjectQuery> found;
  EXPECT_EQ(E_INVALIDARG, search.PrepareDocumentQuery(definition, docs_[u"A"].Get(), &found));
  EXPECT_EQ(nullptr, found.Get());
  EXPECT_EQ(E_INVALIDARG, search.PrepareDocumentQuery(definition, nullptr, nullptr));
}

// A global query needs the execute privilege on its own object (a stand-in object here, which grants or refuses as
// told), checked before any query is built; other queries need none.
TEST_F(SearchDocumentQueryTest, AGlobalQueryNeedsTheExecutePrivilege) {
  CKSDocumentSearch search(*repository_);
  FakeObject* object = new FakeObject(FakeId(7));
  KsSearchDefinition global;
  global.global = true;
  global.object = object->AsObject();
  object->Release();  // the definition holds it
  object->privilegeGranted = VARIANT_FALSE;
  ComPtr<IKSObjectQuery> found;
  EXPECT_EQ(KSEDM_E_NOPRIVILEGETOEXECUTEGSQ, search.PrepareDocumentQuery(global, nullptr, &found));
  EXPECT_EQ(nullptr, found.Get());
  EXPECT_EQ(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE", object->lastPrivilege);
  const std::u16string description = EdmDescription(repository_->Error());
  EXPECT_TRUE(description.ends_with(u" ; PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE")) << WideToUtf8(description);

  // A search across all contexts asks the same privilege.
  object->lastPrivilege.clear();
  EXPECT_EQ(KSEDM_E_NOPRIVILEGETOEXECUTEGSQ, search.BuildSearchQuery(global, true, &found));
  EXPECT_EQ(nullptr, found.Get());
  EXPECT_EQ(u"PRIVILEGE_GLOBALSEARCHQUERY_EXECUTE", object->lastPrivilege);

  object->privilegeGranted = VARIANT_TRUE;
  EXPECT_EQ(S_OK, search.CheckExecutePrivilege(global));
  // A stored query of one user needs no privilege: its object is not asked.
  object->lastPrivilege.clear();
  KsSearchDefinition own = global;
  own.global = false;
  object->privilegeGranted = VARIANT_FALSE;
  EXPECT_EQ(S_OK, search.CheckExecutePrivilege(own));
  EXPECT_EQ(u"", object->lastPrivilege);
}

TEST_F(SearchDocumentQueryTest, AClosedRepositorySearchesNothing) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  CKSDocumentSearch search(*closed);
  ComPtr<IKSObjectQuery> found;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, search.PrepareDocumentQuery(Stored(), nullptr, &found));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, search.GetDocumentSearchArea(u"\\", true, false, false, &found));
  EXPECT_EQ(nullptr, found.Get());
}

}  // namespace
