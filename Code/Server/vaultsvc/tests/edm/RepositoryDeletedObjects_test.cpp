// The objects deleted between two moments: documents and folders that left their folder inside the span and lie in
// no folder now. Four committed steps give four moments; the spans between them pick out each step's deletions,
// and objects moved or filed again are not listed. A folder an account may not read is passed over for it.
#include "repository/CKSDocumentRepository.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "edm/KsEdmCodes.h"

#include <objsrv/KsomObjectQuery.h>

#include <map>
#include <set>

namespace {

class RepositoryDeletedObjects : public DocumentModelTest {
 protected:
  // Commits the section's work and goes on in a new section; a moment after the commit and before anything the
  // new section does.
  DATE Step() {
    EXPECT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    Open();
    ComPtr<IKSObject> root;
    EXPECT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    EXPECT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
    DATE moment = 0;
    EXPECT_EQ(S_OK, section_->get_MomentDate(&moment)) << Text();
    return moment;
  }
  // The object of the step under way that label names.
  ComPtr<IKSObject> Object(const std::string& label) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(ids_[label], &object)) << label << ": " << Text();
    return object;
  }
  // Remembers object under label; it is not kept.
  void Make(ComPtr<IKSObject> object, const std::string& label) {
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, object->GetID(&ids_[label]));
    labels_[ids_[label]] = label;
  }
  void Remove(const std::string& parent, const std::string& child, REFGUID link) {
    ASSERT_EQ(S_OK, Object(parent)->RemoveChild(Object(child).Get(), link)) << Text();
  }
  // The labels of the objects GetDeletedObjects lists for the span.
  std::set<std::string> Deleted(DATE from, DATE to) {
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section_.Get()));
    ComPtr<IDispatch> listed;
    EXPECT_EQ(S_OK, repository->GetDeletedObjects(from, to, &listed)) << Text();
    ComPtr<IKSObjectQuery> query;
    if (listed) listed->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&query));
    ComPtr<IKSEngineQuery> set;
    if (query) { EXPECT_EQ(S_OK, query->get_EngineQuery(&set)) << Text(); }
    std::set<std::string> labels;
    ULONG count = 0;
    if (set) { EXPECT_EQ(S_OK, set->Count(&count)); }
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, set->GetAt(i, &id));
      labels.insert(labels_.count(id) ? labels_[id] : "?");
    }
    return labels;
  }
  std::map<GUID, std::string> labels_;
  std::map<std::string, GUID> ids_;
};

TEST_F(RepositoryDeletedObjects, ASpanListsWhatLeftItsFolderThenAndStayedOutside) {
  ASSERT_NO_FATAL_FAILURE(Make(FolderIn(rootFolder_.Get(), u"A"), "A"));
  ASSERT_NO_FATAL_FAILURE(Make(FolderIn(Object("A").Get(), u"B"), "B"));
  ASSERT_NO_FATAL_FAILURE(Make(FolderIn(rootFolder_.Get(), u"C"), "C"));
  for (const char* name : {"d1", "d2", "d3", "d4", "d5"}) {
    const std::u16string wide(name, name + 2);
    ASSERT_NO_FATAL_FAILURE(Make(DocumentIn(Object(name == std::string("d4") ? "B" : "A").Get(), wide.c_str()), name));
  }
  const DATE made0 = Step();
  // Step 1: d1 is deleted.
  ASSERT_NO_FATAL_FAILURE(Remove("A", "d1", kKsDocumentContainmentLink));
  const DATE t1 = Step();
  // Step 2: d2 and d3 are deleted, d4 and then its folder B leave, d5 moves to C.
  for (const char* name : {"d2", "d3", "d5"}) ASSERT_NO_FATAL_FAILURE(Remove("A", name, kKsDocumentContainmentLink));
  File(Object("C").Get(), Object("d5").Get(), kKsDocumentContainmentLink);
  ASSERT_NO_FATAL_FAILURE(Remove("B", "d4", kKsDocumentContainmentLink));
  ASSERT_NO_FATAL_FAILURE(Remove("A", "B", kKsFolderContainmentLink));
  const DATE t2 = Step();
  // Step 3: d3 is filed again, in C.
  ASSERT_EQ(S_OK, Object("C")->AddRelationByID(GUID_NULL, ids_["d3"], kKsDocumentContainmentLink, 1)) << Text();
  const DATE t3 = Step();
  ASSERT_LT(made0, t1);
  ASSERT_LT(t1, t2);
  ASSERT_LT(t2, t3);

  using Labels = std::set<std::string>;
  const struct Case {
    const char* what;
    DATE from, to;
    Labels expected;
  } cases[] = {
      {"everything up to now", 0, 0, {"d1", "d2", "d4", "B"}},
      {"up to the first step", 0, t1, {"d1"}},
      {"the second step alone, d3 filed again since", t1, t2, {"d2", "d4", "B"}},
      {"after the first step", t1, 0, {"d2", "d4", "B"}},
      {"after everything", t3, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Deleted(c.from, c.to));
  }
}

TEST_F(RepositoryDeletedObjects, AnswersNeedAnOpenVaultAndAnOutPointer) {
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ComPtr<IDispatch> listed;
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, repository->GetDeletedObjects(0, 0, &listed));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get()));
  EXPECT_EQ(E_POINTER, repository->GetDeletedObjects(0, 0, nullptr));
}

// Bob may view the vault but not the folder Secret: its deleted document is not listed for him, and the rest is.
class RepositoryDeletedObjectsRights : public EdmAccountsTest<DocumentModelTest> {};

TEST_F(RepositoryDeletedObjectsRights, AFolderTheAccountMayNotReadIsPassedOver) {
  constexpr char16_t kBobViews[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
  constexpr char16_t kAliceOnly[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})";
  GUID open{}, hidden{};
  {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    ComPtr<IKSObject> secret = FolderIn(rootFolder_.Get(), u"Secret");
    ComPtr<IKSObject> d1 = DocumentIn(a.Get(), u"d1");
    ComPtr<IKSObject> d2 = DocumentIn(secret.Get(), u"d2");
    ASSERT_EQ(S_OK, d1->GetID(&open));
    ASSERT_EQ(S_OK, d2->GetID(&hidden));
    ASSERT_EQ(S_OK, a->RemoveChild(d1.Get(), kKsDocumentContainmentLink)) << Text();
    ASSERT_EQ(S_OK, secret->RemoveChild(d2.Get(), kKsDocumentContainmentLink)) << Text();
    for (IKSObject* object : {root.Get(), rootFolder_.Get(), a.Get()}) {
      ASSERT_EQ(S_OK, PutDescriptor(object, kBobViews)) << Text();
    }
    ASSERT_EQ(S_OK, PutDescriptor(secret.Get(), kAliceOnly)) << Text();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  rootFolder_.Reset();
  extended_.Reset();
  section_.Reset();
  const auto listed = [&](uid_t uid) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    ComPtr<IDispatch> found;
    EXPECT_EQ(S_OK, repository->GetDeletedObjects(0, 0, &found)) << Text();
    ComPtr<IKSObjectQuery> query;
    if (found) found->QueryInterface(IID_IKSObjectQuery, reinterpret_cast<void**>(&query));
    ComPtr<IKSEngineQuery> set;
    if (query) { EXPECT_EQ(S_OK, query->get_EngineQuery(&set)) << Text(); }
    std::set<GUID> ids;
    ULONG count = 0;
    if (set) { EXPECT_EQ(S_OK, set->Count(&count)); }
    for (ULONG i = 0; i < count; ++i) {
      GUID id{};
      EXPECT_EQ(S_OK, set->GetAt(i, &id));
      ids.insert(id);
    }
    return ids;
  };
  EXPECT_EQ((std::set<GUID>{open}), listed(kTestBob));
  EXPECT_EQ((std::set<GUID>{open, hidden}), listed(kTestAlice));
}

}  // namespace
