// Another account sees only what it may view: one stored search query executed by two accounts in sections of
// their own finds the documents each may view. alice administers the vault; bob may view it, but one document
// carries a descriptor of its own that grants bob nothing.
#include "repository/CKSDocumentRepository.h"
#include "search/CKSQueryExecution.h"
#include "search/CKSSearchQuery.h"
#include "EdmAccountsTest.h"
#include "WorkflowTestModel.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class SearchRightsTest : public EdmAccountsTest<WorkflowModelTest> {
 protected:
  static constexpr char16_t kAliceAllBobViews[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  static constexpr char16_t kAliceOnly[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})";

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    IKSClass* queries = WorkflowClass(u"KSStoredSearchQuery", u"KSStoredSearchQueryPropertySet",
                                      {{u"_PET2_LOCAL_WILDCARD", kText}, {u"_PET2_LOCAL_SEARCHAREA", kLong},
                                       {u"_PET2_LOCAL_LOGICALOR", kBool}, {u"_PET2_LOCAL_SHOWOUTOFSCOPEDOCS", kBool}});
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root));
    ComPtr<IKSObject> folder = NewFolder(u"Root");
    ASSERT_EQ(S_OK, root->AddRelation(nullptr, folder.Get(), kKsRootFolderLink, 0)) << Text();
    ASSERT_EQ(S_OK, SetAttribute(folder.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(true).Get()));
    for (const char16_t* name : {u"Open", u"Secret"}) {
      ComPtr<IKSObject> document = NewDocument(name);
      ASSERT_EQ(S_OK, folder->AddRelation(nullptr, document.Get(), kKsDocumentContainmentLink, 0)) << Text();
      ASSERT_EQ(S_OK, SetAttribute(document.Get(), u"KSFSObjectPropertySet._ISFOLDER", VariantValue(false).Get()));
      ids_.push_back(IdOf(document.Get()));
    }
    ComPtr<IKSObject> query = NewObject(queries, u"Everything");
    queryId_ = IdOf(query.Get());
    // The fixture's schema and vault are committed with its section, for the accounts' own sections.
    query.Reset();
    folder.Reset();
    root.Reset();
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
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSObject> secret;
    ASSERT_EQ(S_OK, section->OpenObject(ids_[1], &secret)) << Text();
    ASSERT_EQ(S_OK, PutDescriptor(secret.Get(), kAliceOnly)) << Text();
    secret.Reset();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // The documents the stored query finds for the account of uid, as indexes into ids_: through the query
  // execution, or through the repository's automation method.
  std::vector<size_t> FoundBy(uid_t uid, bool throughRepository = false) {
    ComPtr<IKSSection> section = SectionOf(uid);
    if (!section) return {99};
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(queryId_, &object)) << Text();
    ComPtr<IUnknown> query;
    EXPECT_EQ(S_OK, edm::CKSSearchQuery::CreateInstanceDirect(nullptr, &query));
    EXPECT_EQ(S_OK, As<IPersistKSObject>(query.Get(), IID_IPersistKSObject)->InitializeObject(section.Get(),
                                                                                              object.Get()))
        << Text();
    ComPtr<IKSTableViewROCollection> view;
    if (throughRepository) {
      ComPtr<IDispatch> result;
      EXPECT_EQ(S_OK, repository->ExecuteQuery(As<IDispatch>(query.Get(), IID_IDispatch).Get(), nullptr, -1, nullptr,
                                               &result))
          << Text();
      if (result) view = As<IKSTableViewROCollection>(result.Get(), IID_IKSTableViewROCollection);
    } else {
      edm::CKSQueryExecution execution(*repository);
      EXPECT_EQ(S_OK, execution.ExecuteQuery(query.Get(), nullptr, -1, nullptr, &view)) << Text();
    }
    std::vector<size_t> found;
    ComPtr<IKSTableView2> table = view ? As<IKSTableView2>(view.Get(), IID_IKSTableView2) : nullptr;
    LONG rows = 0;
    if (table) { EXPECT_EQ(S_OK, table->get_RowCount(&rows)); }
    for (LONG i = 0; i < rows; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, table->GetRowId(i, &id));
      found.push_back(std::find(ids_.begin(), ids_.end(), id) - ids_.begin());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::vector<GUID> ids_;  // Open, Secret
  GUID queryId_{};
};

TEST_F(SearchRightsTest, EachAccountFindsOnlyTheDocumentsItMayView) {
  EXPECT_EQ((std::vector<size_t>{0, 1}), FoundBy(kTestAlice));
  EXPECT_EQ((std::vector<size_t>{0}), FoundBy(kTestBob));
}

TEST_F(SearchRightsTest, TheRepositoryFindsForEachAccountOnlyWhatItMayView) {
  EXPECT_EQ((std::vector<size_t>{0, 1}), FoundBy(kTestAlice, true));
  EXPECT_EQ((std::vector<size_t>{0}), FoundBy(kTestBob, true));
}

}  // namespace
