// A search over the vault's contexts: documents of the main area, of a work area and of a user's work list are each
// found in the context they are worked on in, read with the account's own rights there; a document worked on in a
// work area is reported once by the per-context result; the work areas are chosen by display name.
//
// The vault (alice administers it, bob may view it):
//   main area (root context): Main, Secret (alice only)
//     Open (work area, sharing its work): nothing of its own
//       its shared user context ("*"): Note
//     Design (work area, isolating): Draft, Shared
//       alice's work list (alice's user context): Mine (alice only), her working copy of Shared, and Memo (a
//       document of the main area that keeps no revisions, last changed there)
#include "repository/CKSDocumentRepository.h"
#include "search/CKSSearchQuery.h"
#include "EdmAccountsTest.h"
#include "edm/KsEdmCodes.h"
#include "VersionableTestModel.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsTransient.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::u16string>;

constexpr char16_t kContextPath[] = u"KSVersionablePropertySet._CONTEXTPATH";

class MultiContextQueryTest : public EdmAccountsTest<WorkflowModelTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  static constexpr char16_t kAliceOnly[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    IKSClass* queries = WorkflowClass(u"KSStoredSearchQuery", u"KSStoredSearchQueryPropertySet",
                                      {{u"_PET2_LOCAL_WILDCARD", kText}, {u"_PET2_LOCAL_SEARCHAREA", kLong},
                                       {u"_PET2_LOCAL_LOGICALOR", kBool}, {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", kBool}});
    queryId_ = IdOf(NewObject(queries, u"Everything").Get());

    ASSERT_EQ(S_OK, PersistentOf(documentClass_.Get())->GetID(&documentClassId_));
    {
      // Every context below the main area is hosted by a work package, as the vault server configures it.
      ComPtr<IUnknown> factory;
      ASSERT_EQ(S_OK, CvClassFactory::Make(&VersionableTestWorkPackage::Create, IID_IUnknown,
                                           reinterpret_cast<void**>(&factory)));
      ASSERT_EQ(S_OK, CoRegisterClassObject(kTestWorkPackageClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &hostCookie_));
      ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
      ASSERT_EQ(S_OK, section_->put_ContextHostProgID(BStr(CvGuidToString(kTestWorkPackageClass).c_str()).Get()))
          << Text();
      ComPtr<IKSContext> root, design, open;
      ASSERT_EQ(S_OK, section_->get_Context(&root)) << Text();
      ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"design").Get(), 0, nullptr, &design)) << Text();
      ASSERT_EQ(S_OK, design->put_DisplayName(BStr(u"Design").Get())) << Text();
      ASSERT_EQ(S_OK, root->CreateSubContext(BStr(u"open").Get(), 0, nullptr, &open)) << Text();
      ASSERT_EQ(S_OK, open->put_DisplayName(BStr(u"Open").Get())) << Text();
      ASSERT_EQ(S_OK, open->put_Flags(4)) << Text();  // no work isolation
      ids_[u"<main>"] = ContextId(section_.Get(), root.Get());
      ids_[u"<design>"] = ContextId(section_.Get(), design.Get());
      ids_[u"<open>"] = ContextId(section_.Get(), open.Get());
    }
    // The fixture's schema and contexts are committed with its section, for the accounts' own sections.
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    defs_.clear();
    plans_.Reset();
    classes_.clear();
    metaStore_.Reset();
    extended_.Reset();
    folderClass_.Reset();
    documentClass_.Reset();
    section_.Reset();
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAllBobViews));

    // Each section ends its transaction with its last reference: the next one sees what it committed.
    {
      ComPtr<IKSSection> main = SectionOf(kTestAlice);
      ASSERT_TRUE(main);
      ASSERT_NO_FATAL_FAILURE(AddDocument(main.Get(), u"Main", 0));
      ASSERT_NO_FATAL_FAILURE(AddDocument(main.Get(), u"Secret", 0));
      ASSERT_NO_FATAL_FAILURE(AddDocument(main.Get(), u"Memo", 0));
      ComPtr<IKSObject> secret;
      ASSERT_EQ(S_OK, main->OpenObject(ids_[u"Secret"], &secret)) << Text();
      ASSERT_EQ(S_OK, PutDescriptor(secret.Get(), kAliceOnly)) << Text();
      secret.Reset();
      ASSERT_EQ(S_OK, main->Commit()) << Text();
    }
    {
      ComPtr<IKSSection> area = SectionAt(kTestAlice, Area(u"<design>").Get(), false);
      ASSERT_TRUE(area);
      ASSERT_NO_FATAL_FAILURE(AddDocument(area.Get(), u"Draft", 0x10));
      ASSERT_NO_FATAL_FAILURE(AddDocument(area.Get(), u"Shared", 0x10));
      ASSERT_EQ(S_OK, area->Commit()) << Text();
    }
    ComPtr<IKSSection> workList = SectionAt(kTestAlice, Area(u"<design>").Get(), true);
    ASSERT_TRUE(workList);
    ComPtr<IKSContext> mine;
    ASSERT_EQ(S_OK, workList->get_Context(&mine)) << Text();
    ids_[u"<alice>"] = ContextId(workList.Get(), mine.Get());
    ASSERT_NO_FATAL_FAILURE(AddDocument(workList.Get(), u"Mine", 0x10));
    {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, workList->OpenObject(ids_[u"Mine"], &object)) << Text();
      ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kAliceOnly)) << Text();
    }
    // Alice's working copy of Shared, and Memo (which keeps no revisions) last changed in her work list: both
    // stamped with her work list's path.
    for (const char16_t* name : {u"Shared", u"Memo"}) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, workList->OpenObject(ids_[name], &object)) << Text();
      if (name == std::u16string_view(u"Shared")) { ASSERT_EQ(S_OK, object->CreateRevision(nullptr)) << Text(); }
      ASSERT_EQ(S_OK, SetAttribute(object.Get(), kContextPath, VariantValue(PathOf(workList.Get()).c_str()).Get()))
          << Text();
    }
    ASSERT_EQ(S_OK, workList->Commit()) << Text();
    workList.Reset();
    {
      // Open shares its work: a document being changed there is in its shared user context.
      ComPtr<IKSContext2> open = As<IKSContext2>(Area(u"<open>").Get(), IID_IKSContext2);
      ComPtr<IKSContext> shared;
      ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
        return open->GetUserContextEx(BStr(u"*").Get(), VARIANT_FALSE, &shared);
      })) << Text();
      ComPtr<IKSSection> sharedList = SectionAt(kTestAlice, shared.Get(), false);
      ASSERT_TRUE(sharedList);
      ids_[u"<shared>"] = CurrentContextId(sharedList.Get());
      ASSERT_NO_FATAL_FAILURE(AddDocument(sharedList.Get(), u"Note", 0x10));
      ASSERT_EQ(S_OK, sharedList->Commit()) << Text();
    }
    // The columns of the work-area tables.
    ComPtr<IKSSection> schema;
    ASSERT_EQ(S_OK, OpenSection(schema)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, schema->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> columns;
    ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)
                        ->AddPropertySet(BStr(u"KSWorkPackagePropertySet"), &columns))
        << Text();
    ASSERT_EQ(S_OK, schema->Commit()) << Text();
  }

  // The work area of that key in ids_, as a section of alice's sees it.
  ComPtr<IKSContext> Area(const char16_t* key) {
    ComPtr<IKSSection> section = SectionOf(kTestAlice);
    ComPtr<IKSContext> root, area;
    EXPECT_EQ(S_OK, section->get_Context(&root)) << Text();
    EXPECT_EQ(S_OK, root->GetContextByID(Text(key).Get(), &area)) << Text();
    return area;
  }
  static GUID CurrentContextId(IKSSection* section) {
    ComPtr<IKSContext> context;
    EXPECT_EQ(S_OK, section->get_Context(&context)) << Text();
    return context ? ContextId(section, context.Get()) : GUID{};
  }

  static GUID ContextId(IKSSection* section, IKSContext* context) {
    BStr text;
    EXPECT_EQ(S_OK, context->get_ID(&text));
    GUID id{};
    EXPECT_EQ(S_OK, section->IdFromString(text.Get(), &id));
    return id;
  }
  static std::u16string PathOf(IKSSection* section) {
    BStr path;
    EXPECT_EQ(S_OK, section->get_ContextPath(&path));
    return path.Get() ? std::u16string(path.View()) : u"\\";
  }
  // A section the account of uid opened in context (in its own user context below it with user).
  ComPtr<IKSSection> SectionAt(uid_t uid, IKSContext* context, bool user) {
    ComPtr<IKSSection> section;
    EXPECT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), context, user ? 1 : 0, nullptr, 2, nullptr, &section);
    })) << Text();
    return section;
  }
  // A document of section's context stamped with that context's path, as the document model stamps it.
  void AddDocument(IKSSection* section, const char16_t* name, LONG flags) {
    ComPtr<IKSExtendedSection> extended = As<IKSExtendedSection>(section, IID_IKSExtendedSection);
    ComPtr<IKSObject> document;
    ASSERT_EQ(S_OK, extended->CreateObjectEx(documentClassId_, flags, &document)) << Text();
    ASSERT_EQ(S_OK, document->PutDisplayName(BStr(name))) << Text();
    ASSERT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false).Get()));
    ASSERT_EQ(S_OK, SetAttribute(document.Get(), kContextPath, VariantValue(PathOf(section).c_str()).Get()))
        << Text();
    // It is in no folder, so it carries the vault's descriptor itself.
    ASSERT_EQ(S_OK, PutDescriptor(document.Get(), kAliceAllBobViews)) << Text();
    ids_[name] = IdOf(document.Get());
  }

  // The multi-context result of the stored query for the account of uid: every context (no name), or the work
  // areas named as name and op give.
  ComPtr<IKSMultiContextQueryResult2> Search(uid_t uid, const char16_t* name = nullptr, LONG op = 1,
                                             SHORT every = 0) {
    uid_ = uid;
    sections_.push_back(SectionOf(uid));
    IKSSection* section = sections_.back().Get();
    if (!section) return {};
    repository_.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository_->InitializeSection(section)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(queryId_, &object)) << Text();
    ComPtr<IUnknown> query;
    EXPECT_EQ(S_OK, edm::CKSSearchQuery::CreateInstanceDirect(nullptr, &query));
    EXPECT_EQ(S_OK, As<IPersistKSObject>(query.Get(), IID_IPersistKSObject)->InitializeObject(section, object.Get()))
        << Text();
    ComPtr<IDispatch> face = As<IDispatch>(query.Get(), IID_IDispatch);
    ComPtr<IDispatch> result;
    const HRESULT hr = name ? repository_->ExecuteMultiContextQuery2(face.Get(), BStr(name).Get(), op, every,
                                                                     nullptr, -1, &result)
                            : repository_->ExecuteMultiContextQuery(face.Get(), nullptr, -1, &result);
    EXPECT_EQ(S_OK, hr) << Text();
    return result ? As<IKSMultiContextQueryResult2>(result.Get(), IID_IKSMultiContextQueryResult2)
                  : ComPtr<IKSMultiContextQueryResult2>();
  }

  // The rows of a table by the names given in ids_, sorted; "<none>" for no table.
  Names Rows(IDispatch* table) {
    if (!table) return {u"<none>"};
    ComPtr<IKSTableView2> view = As<IKSTableView2>(table, IID_IKSTableView2);
    LONG rows = 0;
    EXPECT_EQ(S_OK, view->get_RowCount(&rows));
    Names names;
    for (LONG row = 0; row < rows; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, view->GetRowId(row, &id));
      auto found = std::find_if(ids_.begin(), ids_.end(), [&](const auto& entry) { return entry.second == id; });
      names.push_back(found == ids_.end() ? u"?" : found->first);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  BStr Text(const char16_t* key) { return BStr(CvGuidToString(ids_.at(key)).c_str()); }
  Names Documents(IKSMultiContextQueryResult2* result, const char16_t* context, bool withoutBelow) {
    ComPtr<IDispatch> table;
    const HRESULT hr = As(uid_, [&] {
      return withoutBelow ? result->GetContextResult(Text(context).Get(), &table)
                          : result->GetContextDocuments(Text(context).Get(), &table);
    });
    EXPECT_EQ(S_OK, hr) << Text();
    return Rows(table.Get());
  }
  Names Selected(IKSMultiContextQueryResult2* result) {
    ComPtr<IDispatch> table;
    EXPECT_EQ(S_OK, As(uid_, [&] { return result->get_SelectedContexts(&table); })) << Text();
    return Rows(table.Get());
  }
  using EdmAccountsTest::Text;
  // A call of the result made as the account that searched, as the vault server makes its clients' calls.
  template <class Call>
  static HRESULT As(uid_t uid, Call call) {
    return KsTestCallAs(uid, call);
  }
  using EdmAccountsTest::As;

  void TearDown() override {
    repository_.Reset();
    sections_.clear();
    if (hostCookie_) CoRevokeClassObject(hostCookie_);
    EdmAccountsTest::TearDown();
  }

  std::map<std::u16string, GUID> ids_;  // documents by name, contexts as "<main>", "<design>", "<alice>"
  GUID queryId_{}, documentClassId_{};
  DWORD hostCookie_ = 0;
  uid_t uid_ = 0;
  std::vector<ComPtr<IKSSection>> sections_;
  ComPtr<CKSDocumentRepository> repository_;
};

TEST_F(MultiContextQueryTest, EachContextReportsTheDocumentsWorkedOnThere) {
  ComPtr<IKSMultiContextQueryResult2> result = Search(kTestAlice);
  ASSERT_TRUE(result);
  const Names every{u"<alice>", u"<design>", u"<main>", u"<open>", u"<shared>"};
  EXPECT_EQ(every, Selected(result.Get()));
  ComPtr<IDispatch> all;
  ASSERT_EQ(S_OK, As(uid_, [&] { return result->get_AllContexts(&all); })) << Text();
  EXPECT_EQ(every, Rows(all.Get()));
  ComPtr<IDispatch> below;
  ASSERT_EQ(S_OK, As(uid_, [&] { return result->GetContexts(Text(u"<design>").Get(), &below); })) << Text();
  EXPECT_EQ((Names{u"<alice>"}), Rows(below.Get()));

  struct Case {
    const char16_t* context;
    bool withoutBelow;
    Names expected;
  };
  // Shared is being changed in alice's work list: Design's own documents hold it, its result leaves it there.
  // Memo, seen alike in every context, is the own document of the context its path names only.
  const Case cases[] = {
      {u"<main>", false, {u"Main", u"Secret"}},
      {u"<main>", true, {u"Main", u"Secret"}},
      {u"<design>", false, {u"Draft", u"Shared"}},
      {u"<design>", true, {u"Draft"}},
      {u"<alice>", false, {u"Memo", u"Mine", u"Shared"}},
      {u"<alice>", true, {u"Memo", u"Mine", u"Shared"}},
      {u"<open>", true, {}},
      {u"<shared>", true, {u"Note"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Documents(result.Get(), c.context, c.withoutBelow))
        << WideToUtf8(c.context) << (c.withoutBelow ? " result" : " documents");
  }
}

TEST_F(MultiContextQueryTest, AnotherAccountGetsOnlyItsRowsAndContexts) {
  ComPtr<IKSMultiContextQueryResult2> result = Search(kTestBob, u"", 1, 0);
  ASSERT_TRUE(result);
  // Bob has no work list below Design, and alice's is hers alone unless every context is asked for; the work Open
  // shares is everybody's.
  EXPECT_EQ((Names{u"<design>", u"<main>", u"<open>", u"<shared>"}), Selected(result.Get()));
  EXPECT_EQ((Names{u"Note"}), Documents(result.Get(), u"<shared>", false));
  EXPECT_EQ((Names{u"Main"}), Documents(result.Get(), u"<main>", false));
  EXPECT_EQ((Names{u"Main"}), Documents(result.Get(), u"<main>", true));
  EXPECT_EQ((Names{u"Draft", u"Shared"}), Documents(result.Get(), u"<design>", true));
  EXPECT_EQ((Names{u"<none>"}), Documents(result.Get(), u"<alice>", false));
  // Asked for every context, bob reads alice's work list with his own rights: what he may view there.
  result = Search(kTestBob);
  ASSERT_TRUE(result);
  EXPECT_EQ((Names{u"<alice>", u"<design>", u"<main>", u"<open>", u"<shared>"}), Selected(result.Get()));
  EXPECT_EQ((Names{u"Main"}), Documents(result.Get(), u"<main>", false));
  EXPECT_EQ((Names{u"Draft"}), Documents(result.Get(), u"<design>", true));
  EXPECT_EQ((Names{u"Memo", u"Shared"}), Documents(result.Get(), u"<alice>", false));
}

TEST_F(MultiContextQueryTest, WorkAreasAreChosenByDisplayName) {
  struct Case {
    const char16_t* name;
    LONG op;
    Names selected;
  };
  const Case cases[] = {
      {u"Design", 1, {u"<alice>", u"<design>"}},
      {u"Des", 13, {u"<alice>", u"<design>"}},
      {u"Open", 1, {u"<open>", u"<shared>"}},
      {u"Nowhere", 1, {}},
      {u"", 1, {u"<alice>", u"<design>", u"<main>", u"<open>", u"<shared>"}},
  };
  for (const Case& c : cases) {
    ComPtr<IKSMultiContextQueryResult2> result = Search(kTestAlice, c.name, c.op);
    ASSERT_TRUE(result);
    EXPECT_EQ(c.selected, Selected(result.Get())) << WideToUtf8(c.name);
  }
  // A context that is not selected reports no table; its documents are not read.
  ComPtr<IKSMultiContextQueryResult2> nowhere = Search(kTestAlice, u"Nowhere");
  EXPECT_EQ((Names{u"<none>"}), Documents(nowhere.Get(), u"<design>", false));
  EXPECT_EQ((Names{u"<none>"}), Documents(nowhere.Get(), u"<main>", true));
  ComPtr<IDispatch> table;
  EXPECT_EQ(E_POINTER, nowhere->GetContextResult(Text(u"<main>").Get(), nullptr));
  EXPECT_EQ(E_POINTER, nowhere->get_SelectedContexts(nullptr));
  EXPECT_EQ(E_INVALIDARG, nowhere->GetContexts(nullptr, nullptr));
  EXPECT_EQ(E_INVALIDARG, nowhere->GetContextDocuments(BStr(u"no id").Get(), &table));
  EXPECT_EQ(nullptr, table.Get());
}

// The repository makes no result without a search query, an out pointer or an open vault.
TEST_F(MultiContextQueryTest, TheRepositoryMakesNoResultItCannotSearchWith) {
  ASSERT_TRUE(Search(kTestAlice));
  ComPtr<IDispatch> result;
  EXPECT_EQ(E_INVALIDARG, repository_->ExecuteMultiContextQuery(nullptr, nullptr, -1, &result));
  EXPECT_EQ(E_INVALIDARG, repository_->ExecuteMultiContextQuery2(nullptr, nullptr, 1, 0, nullptr, -1, &result));
  EXPECT_EQ(nullptr, result.Get());
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  // Any object as the query: it is never read.
  ComPtr<IDispatch> query = As<IDispatch>(static_cast<IKSDocumentRepository31*>(repository_.Get()), IID_IDispatch);
  EXPECT_EQ(E_INVALIDARG, closed->ExecuteMultiContextQuery(query.Get(), nullptr, -1, nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->ExecuteMultiContextQuery(query.Get(), nullptr, -1, &result));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED,
            closed->ExecuteMultiContextQuery2(query.Get(), nullptr, 1, 0, nullptr, -1, &result));
  EXPECT_EQ(nullptr, result.Get());
}

}  // namespace
