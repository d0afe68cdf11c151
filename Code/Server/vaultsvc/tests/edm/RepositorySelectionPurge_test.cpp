// Removing and purging one of the caller's selections through the repository: named by object, ID text or
// position; refused to an account without the vault's administration right, and for a selection that is not the
// caller's, before anything changes; a failure after the selection left its holder leaves it where it was.
#include "repository/CKSDocumentRepository.h"
#include "selection/KsSelectionClasses.h"
#include "WorkPackageTestModel.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection_NotImpl.h>
#include <vaultsvc/KsSelection.h>

#include <functional>

namespace {

// Lets every link removal through and then fails it, as a subscriber whose after-event fails does.
class FailingAfterUnlink final : public IKSSectionEventSinkHostNotImpl {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IKSSectionEventSinkHost) return E_NOINTERFACE;
    *out = static_cast<IKSSectionEventSinkHost*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }  // lives on the test's stack
  HRESULT BeforeDeleteRelationByID(IKSObject*, REFGUID, REFGUID) override { return S_OK; }
  HRESULT AfterDeleteRelationByID(IKSObject*, REFGUID, REFGUID) override { return E_FAIL; }

 private:
  ULONG refs_ = 1;
};

class RepositorySelectionPurge : public WorkPackageTest {
 protected:
  // Alice administers the vault; bob may read and write but not administer.
  static constexpr char16_t kAliceAdministers[] =
      u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GRGW;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    edm::KsRegisterSelectionClasses(cookies_);
    ASSERT_NO_FATAL_FAILURE(SecureRoot(kAliceAdministers));
  }
  // A repository over a new section of the account of uid in the main area (kept in section_).
  ComPtr<CKSDocumentRepository> RepositoryOf(uid_t uid) {
    section_ = SectionAs(uid, GUID{}, false);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    if (section_) { EXPECT_EQ(S_OK, repository->InitializeSection(section_.Get())) << Text(); }
    return repository;
  }
  // Commits the repository's section and lets it go.
  void Commit(ComPtr<CKSDocumentRepository>& repository) {
    repository.Reset();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    section_.Reset();
  }
  // count new selections of the account of uid, committed; their ID texts.
  std::vector<BStr> MakeSelections(uid_t uid, int count) {
    ComPtr<CKSDocumentRepository> repository = RepositoryOf(uid);
    std::vector<BStr> ids;
    for (int k = 0; k < count; ++k) {
      ComPtr<IDispatch> made;
      EXPECT_EQ(S_OK, repository->NewSelection(&made)) << Text();
      ComPtr<IKSSelection> selection;
      if (made) made->QueryInterface(IID_IKSSelection, reinterpret_cast<void**>(&selection));
      BStr id;
      if (selection) { EXPECT_EQ(S_OK, selection->get_ID(&id)) << Text(); }
      ids.push_back(std::move(id));
    }
    Commit(repository);
    return ids;
  }
  // How many selections the account of uid lists, and whether the object of id is still stored.
  std::pair<LONG, bool> State(uid_t uid, const BStr& id) {
    ComPtr<CKSDocumentRepository> repository = RepositoryOf(uid);
    ComPtr<IDispatch> listed;
    EXPECT_EQ(S_OK, repository->get_Selections(&listed)) << Text();
    ComPtr<IKSTableViewCollectionBase> items;
    if (listed) listed->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items));
    LONG count = -1;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)) << Text(); }
    GUID objectId{};
    EXPECT_EQ(S_OK, section_->IdFromString(id.Get(), &objectId));
    ComPtr<IKSObject> object;
    const bool stored = SUCCEEDED(section_->OpenObject(objectId, &object));
    object.Reset();
    listed.Reset();
    items.Reset();
    repository.Reset();
    section_.Reset();
    return {count, stored};
  }
  ComPtr<IKSSection> section_;
};

TEST_F(RepositorySelectionPurge, TheCallersSelectionIsRemovedAndPurgedHoweverItIsNamed) {
  const std::vector<BStr> ids = MakeSelections(kTestAlice, 3);
  const struct Case {
    const char* what;
    std::function<VariantValue(CKSDocumentRepository*, const BStr&)> name;
  } cases[] = {
      {"its ID text", [](CKSDocumentRepository*, const BStr& id) { return VariantValue(id.Get()); }},
      {"its object",
       [](CKSDocumentRepository* repository, const BStr& id) {
         ComPtr<IDispatch> found;
         EXPECT_EQ(S_OK, repository->GetSelection(id.Get(), &found)) << Text();
         VariantValue object;
         object.Ptr()->vt = VT_DISPATCH;
         object.Ptr()->pdispVal = found.Detach();
         return object;
       }},
      {"its position", [](CKSDocumentRepository*, const BStr&) { return VariantValue(LONG{0}); }},
  };
  LONG left = 3;
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].what);
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice);
    // By position: the first the collection lists is the one removed.
    BStr id(ids[k].Get());
    if (k == 2) {
      ComPtr<IDispatch> listed;
      ASSERT_EQ(S_OK, alice->get_Selections(&listed)) << Text();
      ComPtr<IKSTableView> rows;
      ASSERT_EQ(S_OK, listed->QueryInterface(IID_IKSTableView, reinterpret_cast<void**>(&rows)));
      ASSERT_EQ(S_OK, rows->GetRowIdText(0, &id)) << Text();
    }
    VariantValue name = cases[k].name(alice.Get(), id);
    EXPECT_EQ(S_OK, alice->RemoveAndPurgeSelection(name.Get())) << Text();
    name = VariantValue();
    ASSERT_NO_FATAL_FAILURE(Commit(alice));
    --left;
    EXPECT_EQ(std::make_pair(left, false), State(kTestAlice, id));
  }
}

TEST_F(RepositorySelectionPurge, ARefusedRemovalChangesNothing) {
  const BStr alices = std::move(MakeSelections(kTestAlice, 1)[0]);
  const BStr bobs = std::move(MakeSelections(kTestBob, 1)[0]);
  {
    // Bob may not purge, not even his own selection.
    ComPtr<CKSDocumentRepository> bob = RepositoryOf(kTestBob);
    EXPECT_EQ(E_ACCESSDENIED, bob->RemoveAndPurgeSelection(VariantValue(bobs.Get()).Get()));
    ASSERT_NO_FATAL_FAILURE(Commit(bob));
  }
  {
    // Alice may purge, but only a selection of her own.
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice);
    EXPECT_EQ(E_INVALIDARG, alice->RemoveAndPurgeSelection(VariantValue(bobs.Get()).Get()));
    EXPECT_EQ(E_POINTER, alice->RemoveAndPurgeSelection(VariantValue().Get()));
    ASSERT_NO_FATAL_FAILURE(Commit(alice));
  }
  EXPECT_EQ(std::make_pair(LONG{1}, true), State(kTestBob, bobs));
  EXPECT_EQ(std::make_pair(LONG{1}, true), State(kTestAlice, alices));
}

TEST_F(RepositorySelectionPurge, AFailureAfterTheSelectionLeftItsHolderLeavesItThere) {
  const BStr id = std::move(MakeSelections(kTestAlice, 1)[0]);
  {
    ComPtr<CKSDocumentRepository> alice = RepositoryOf(kTestAlice);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point));
    FailingAfterUnlink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    EXPECT_TRUE(FAILED(alice->RemoveAndPurgeSelection(VariantValue(id.Get()).Get())));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    alice.Reset();
    section_->Commit();  // whatever the section still holds is committed
    section_.Reset();
  }
  EXPECT_EQ(std::make_pair(LONG{1}, true), State(kTestAlice, id));
}

}  // namespace
