// The cooperating-sections list with small member sections of the test's own: adding and finding members,
// merging lists that share a member, and what the list does with its members when it goes.
#include "CKSCooperatingSectionsList.h"
#include "CKSSection.h"
#include "KsTestErrorSink.h"
#include "ObjsrvTestSupport.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <Com/ComPtr.h>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A member: its session ID, number and data store, its revoked flag, and what the list told it.
class MemberSection final : public IKSInternalSectionNotImpl {
 public:
  explicit MemberSection(BYTE tag) {
    sessionId_.Data1 = tag;
    number_ = tag;
  }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSExtendedSection ||
        iid == IID_IKSCooperatingSection || iid == IID_IKSInternalSection) {
      *ppv = static_cast<IKSInternalSection*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT get_SessionId(GUID* id) override {
    *id = sessionId_;
    return S_OK;
  }
  HRESULT GetIdPrefix(SHORT* number, BYTE* store) override {
    *number = number_;
    if (store) std::fill(store, store + 6, BYTE{7});
    return S_OK;
  }
  HRESULT get_TransactionRevoked(LONG* revoked) override {
    *revoked = revoked_;
    return S_OK;
  }
  HRESULT SetCooperatingSectionsList(IUnknown* list) override {
    list_ = list;
    return S_OK;
  }
  HRESULT AttachCooperatingSectionsList(IUnknown* list) override {
    ++attached_;
    list_ = list;
    return S_OK;
  }
  HRESULT Abort() override {
    ++aborted_;
    return S_OK;
  }

  GUID sessionId_{};
  SHORT number_ = 0;
  LONG revoked_ = 0;
  IUnknown* list_ = nullptr;  // not counted: only compared
  int attached_ = 0;
  int aborted_ = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

class CooperatingSectionsList : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
  void TearDown() override {
    for (MemberSection* member : members_) member->Release();
  }
  MemberSection* Member(BYTE tag) {
    members_.push_back(new MemberSection(tag));
    return members_.back();
  }
  ComPtr<CKSCooperatingSectionsList> List(IUnknown* sink = nullptr) {
    ComPtr<CKSCooperatingSectionsList> list;
    EXPECT_EQ(S_OK, CKSCooperatingSectionsList::CreateInstance(error_, nullptr, sink, list));
    return list;
  }
  void Add(CKSCooperatingSectionsList* list, MemberSection* member) {
    ComPtr<IKSCooperatingSectionWrapper> wrapper;
    ASSERT_EQ(S_OK, CKSSection::CreateCooperatingWrapper(error_, member, &wrapper));
    ASSERT_EQ(S_OK, list->AddSection(wrapper.Get()));
  }
  static LONG Count(IKSCooperatingSectionsList* list) {
    LONG count = -1;
    list->get_Count(&count);
    return count;
  }

  CKSError error_;
  std::vector<MemberSection*> members_;
};

TEST_F(CooperatingSectionsList, MembersAreFoundByIdAndByNumber) {
  MemberSection* a = Member(1);
  MemberSection* b = Member(2);
  ComPtr<CKSCooperatingSectionsList> list = List();
  Add(list.Get(), a);
  Add(list.Get(), b);
  EXPECT_EQ(2, Count(list.Get()));

  ComPtr<IKSCooperatingSection> found;
  ASSERT_EQ(S_OK, list->GetSectionById(b->sessionId_, &found));
  EXPECT_EQ(static_cast<IKSCooperatingSection*>(b), found.Get());
  const BYTE store[6] = {7, 7, 7, 7, 7, 7};
  ASSERT_EQ(S_OK, list->GetSectionByNumber(1, store, &found));
  EXPECT_EQ(static_cast<IKSCooperatingSection*>(a), found.Get());
  EXPECT_EQ(0, a->attached_);

  // A finished member is attached to the list again when it is asked for.
  ASSERT_EQ(S_OK, list->SectionFinished(static_cast<IKSSection*>(a), 0));
  ASSERT_EQ(S_OK, list->GetSectionById(a->sessionId_, &found));
  EXPECT_EQ(1, a->attached_);
  KSCooperatingSectionEntry entry{};
  ASSERT_EQ(S_OK, list->GetItem(0, &entry));
  EXPECT_EQ(0, entry.finished);
  entry.wrapper->Release();

  const GUID unknown = {99, 0, 0, {}};
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, list->GetSectionById(unknown, &found));
  EXPECT_EQ(E_FAIL, list->GetItem(2, &entry));
  EXPECT_EQ(E_FAIL, list->GetItem(-1, &entry));
  MemberSection* stranger = Member(3);
  EXPECT_EQ(E_UNEXPECTED, list->SectionFinished(static_cast<IKSSection*>(stranger), 0));
  ASSERT_EQ(S_OK, list->SectionFinished(static_cast<IKSSection*>(a), 0));
  ASSERT_EQ(S_OK, list->SectionFinished(static_cast<IKSSection*>(b), 0));
}

// The shared member keeps one entry; the members taken over point at this list; the other list is emptied.
TEST_F(CooperatingSectionsList, MergingTakesOverOnlyNewMembers) {
  MemberSection* a = Member(1);
  MemberSection* shared = Member(2);
  MemberSection* c = Member(3);
  ComPtr<CKSCooperatingSectionsList> mine = List();
  ComPtr<CKSCooperatingSectionsList> other = List();
  Add(mine.Get(), a);
  Add(mine.Get(), shared);
  Add(other.Get(), shared);
  Add(other.Get(), c);
  c->revoked_ = 0;
  ASSERT_EQ(S_OK, mine->MergeList(other.Get()));
  EXPECT_EQ(3, Count(mine.Get()));
  EXPECT_EQ(0, Count(other.Get()));
  EXPECT_EQ(static_cast<IKSCooperatingSectionsList*>(mine.Get()), c->list_);
  EXPECT_EQ(nullptr, shared->list_);
  for (MemberSection* member : {a, shared, c}) {
    ASSERT_EQ(S_OK, mine->SectionFinished(static_cast<IKSSection*>(member), 0));
  }
}

// A revoked list tells its finished members Abort; a member that never finished is reported once as E_FAIL.
TEST_F(CooperatingSectionsList, AGoingListSettlesItsMembers) {
  KsTestErrorSink sink;
  MemberSection* finished = Member(1);
  MemberSection* unfinished = Member(2);
  {
    ComPtr<CKSCooperatingSectionsList> list = List(&sink);
    Add(list.Get(), finished);
    Add(list.Get(), unfinished);
    ASSERT_EQ(S_OK, list->SectionFinished(static_cast<IKSSection*>(finished), 1));
    LONG revoked = 0;
    EXPECT_EQ(S_OK, list->get_ListRevoked(&revoked));
    EXPECT_EQ(1, revoked);
  }
  EXPECT_EQ(1, finished->aborted_);
  EXPECT_EQ(0, unfinished->aborted_);
  EXPECT_EQ(std::vector<HRESULT>{E_FAIL}, sink.reports);

  // Not revoked: finished members are left as they are.
  MemberSection* calm = Member(3);
  {
    ComPtr<CKSCooperatingSectionsList> list = List(&sink);
    Add(list.Get(), calm);
    ASSERT_EQ(S_OK, list->SectionFinished(static_cast<IKSSection*>(calm), 0));
  }
  EXPECT_EQ(0, calm->aborted_);
  EXPECT_EQ(1u, sink.reports.size());
}

}  // namespace
