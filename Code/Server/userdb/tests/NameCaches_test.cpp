// The user cache and the work-list name cache: exact keys, replacement, removal by name, the time-out read from
// the registry and expiry at exactly the time-out (on a clock the test sets).
#include "UserDbTestSupport.h"

#include "CUserCache.h"

#include <userdb/UserDatabase.h>

#include <Com/BStr.h>

namespace {

uint64_t testNow = 0;
uint64_t TestClock() { return testNow; }

// A user-cache lookup's three strings (empty when missing), freed here.
struct Looked {
  HRESULT hr;
  std::u16string account, full, display;
};
Looked LookUpUser(const char16_t* key) {
  KsUserInfo info;
  Looked result{KsUserCacheLookup(key, &info), {}, {}, {}};
  if (info.accountName) result.account = info.accountName;
  if (info.fullName) result.full = info.fullName;
  if (info.displayName) result.display = info.displayName;
  SysFreeString(info.accountName);
  SysFreeString(info.fullName);
  SysFreeString(info.displayName);
  return result;
}

void AddUser(const char16_t* key, const char16_t* full) {
  BStr account(key), fullName(full), display(full);
  KsUserInfo info{account.Get(), fullName.Get(), display.Get()};
  ASSERT_EQ(S_OK, KsUserCacheAdd(key, &info));
}

std::pair<HRESULT, std::u16string> LookUpWorkList(const char16_t* key, bool* flag = nullptr) {
  BSTR name = nullptr;
  const HRESULT hr = KsWorkListNameCacheLookup(key, &name, flag);
  std::u16string text = name ? name : u"";
  SysFreeString(name);
  return {hr, text};
}

}  // namespace

class NameCaches : public UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    testNow = 1'000'000'000ULL;
    KsSetCacheClock(&TestClock);
  }
  void TearDown() override {
    for (const char16_t* key : {u"alice", u"Alice", u"bob"}) KsUserCacheRemove(key);
    UserDbTest::TearDown();
  }
};

TEST_F(NameCaches, UserCacheKeepsExactKeysAndTheLastValue) {
  AddUser(u"alice", u"Alice One");
  AddUser(u"Alice", u"Alice Upper");
  AddUser(u"alice", u"Alice Two");
  EXPECT_EQ(u"Alice Two", LookUpUser(u"alice").full);
  EXPECT_EQ(u"Alice Upper", LookUpUser(u"Alice").full);
  EXPECT_EQ(S_FALSE, LookUpUser(u"ALICE").hr);
  EXPECT_EQ(S_FALSE, KsUserCacheRemove(u"alice"));
  EXPECT_EQ(S_FALSE, LookUpUser(u"alice").hr);
  EXPECT_EQ(S_OK, LookUpUser(u"Alice").hr);

  // Outputs that are not empty on entry, a missing name or record or string: refused, the cache untouched.
  BStr held(u"held");
  KsUserInfo filled{held.Get(), nullptr, nullptr};
  EXPECT_EQ(E_INVALIDARG, KsUserCacheLookup(u"Alice", &filled));
  EXPECT_EQ(held.Get(), filled.accountName);
  EXPECT_EQ(E_INVALIDARG, KsUserCacheLookup(nullptr, &filled));
  KsUserInfo partial{held.Get(), nullptr, held.Get()};
  EXPECT_EQ(E_INVALIDARG, KsUserCacheAdd(u"bob", &partial));
  EXPECT_EQ(E_INVALIDARG, KsUserCacheAdd(u"bob", nullptr));
  EXPECT_EQ(S_FALSE, LookUpUser(u"bob").hr);
  EXPECT_EQ(E_INVALIDARG, KsUserCacheRemove(nullptr));
}

TEST_F(NameCaches, EntriesExpireAtExactlyTheTimeOut) {
  WriteDword(u"\\OML", u"UserGroupCacheTimeout", 1);
  KsForgetCacheTimeout();
  ASSERT_EQ(1u, KsGetUserCacheTimeout());
  CWorkListNameCache::Create();
  AddUser(u"alice", u"Alice");
  ASSERT_EQ(S_OK, KsWorkListNameCacheAdd(u"alice", u"Alice's list", true));

  testNow += kFileTimeUnitsPerMinute - 1;
  EXPECT_EQ(S_OK, LookUpUser(u"alice").hr);
  EXPECT_EQ(S_OK, LookUpWorkList(u"alice").first);
  testNow += 1;
  EXPECT_EQ(S_FALSE, LookUpUser(u"alice").hr);
  EXPECT_EQ(S_FALSE, LookUpWorkList(u"alice").first);
  // The expired entries are gone from the maps, not only hidden.
  EXPECT_EQ(0u, CUserCache::Instance().Size());
  EXPECT_EQ(0u, CWorkListNameCache::Instance()->Size());

  // The time-out is read once: a later change of the value has no effect in this process.
  WriteDword(u"\\OML", u"UserGroupCacheTimeout", 5);
  EXPECT_EQ(1u, KsGetUserCacheTimeout());
}

TEST_F(NameCaches, WithoutTimeOutEntriesNeverExpire) {
  KsForgetCacheTimeout();
  ASSERT_EQ(0u, KsGetUserCacheTimeout());
  AddUser(u"alice", u"Alice");
  testNow += 1000 * kFileTimeUnitsPerMinute;
  EXPECT_EQ(u"Alice", LookUpUser(u"alice").full);
}

TEST_F(NameCaches, WorkListNamesBeforeTheSetUpAreNotKept) {
  ASSERT_EQ(nullptr, CWorkListNameCache::Instance());
  EXPECT_EQ(S_OK, KsWorkListNameCacheAdd(u"alice", u"list", false));
  EXPECT_EQ(S_FALSE, LookUpWorkList(u"alice").first);
  EXPECT_EQ(S_OK, KsWorkListNameCacheRemoveName(u"list"));
}

TEST_F(NameCaches, WorkListNamesAreRemovedByNameUnderEveryKey) {
  CWorkListNameCache::Create();
  for (const char16_t* key : {u"alice", u".\\alice", u"BOX\\alice"})
    ASSERT_EQ(S_OK, KsWorkListNameCacheAdd(key, u"Alice's list", false));
  ASSERT_EQ(S_OK, KsWorkListNameCacheAdd(u"bob", u"Bob's list", false));
  ASSERT_EQ(S_OK, KsWorkListNameCacheAdd(u"bob", u"Bob's list", true));
  bool flag = false;
  EXPECT_EQ(std::make_pair(S_OK, std::u16string(u"Bob's list")), LookUpWorkList(u"bob", &flag));
  EXPECT_TRUE(flag);
  EXPECT_EQ(S_FALSE, LookUpWorkList(u"Bob").first);

  ASSERT_EQ(S_OK, KsWorkListNameCacheRemoveName(u"nobody's list"));
  EXPECT_EQ(4u, CWorkListNameCache::Instance()->Size());
  ASSERT_EQ(S_OK, KsWorkListNameCacheRemoveName(u"Alice's list"));
  EXPECT_EQ(1u, CWorkListNameCache::Instance()->Size());
  EXPECT_EQ(S_OK, LookUpWorkList(u"bob").first);
}
