// The server's hosts of the user database over a fake provider: every object the provider gives is handed out as
// a host, whatever path reaches it; failures come back with the provider's error information; list results are
// never VT_EMPTY; the work-list name and user caches are filled and dropped as users change; and the account-list
// expansion falls back to the host's own once the provider shows it does not expand.
#include "HostsOverFakeSupport.h"

#include "KsCacheExpiry.h"

#include <userdb/UserDatabase.h>

#include <objsrv/KsomSection.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <functional>
#include <memory>

namespace {

// Calls through which an object reaches the client, each from a fresh host.
using Reach = std::function<HRESULT(IICUserDB6*, ComPtr<IUnknown>&)>;

template <class T>
HRESULT Keep(HRESULT hr, ComPtr<T>& object, ComPtr<IUnknown>& out) {
  out = object.Get();
  return hr;
}

std::u16string CachedWorkListName(const char16_t* key) {
  BSTR name = nullptr;
  bool flag = false;
  if (KsWorkListNameCacheLookup(key, &name, &flag) != S_OK) return u"<none>";
  std::u16string result(name);
  SysFreeString(name);
  return result;
}

bool UserCacheHolds(const char16_t* account) {
  KsUserInfo info;
  const HRESULT hr = KsUserCacheLookup(account, &info);
  SysFreeString(info.accountName);
  SysFreeString(info.fullName);
  SysFreeString(info.displayName);
  return hr == S_OK;
}

void FillUserCache(const char16_t* account) {
  BStr name(account);
  KsUserInfo info{name.Get(), name.Get(), name.Get()};
  ASSERT_EQ(S_OK, KsUserCacheAdd(account, &info));
}

}  // namespace

TEST_F(HostsOverFake, EveryObjectOfTheProviderIsHandedOutAsAHost) {
  model_.groups[u"staff"] = {10, {u"alice"}, {u"admins"}};
  model_.groups[u"admins"] = {11, {u"bob"}, {}};
  const VariantValue zero(LONG{0});
  struct Case {
    const char* path;
    Reach reach;
  };
  const Case cases[] = {
      {"all users, first",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICUsers> users;
         ComPtr<IICUser> user;
         HRESULT hr = db->get_Users(&users);
         if (SUCCEEDED(hr)) hr = users->get_Item(zero.Get(), &user);
         return Keep(hr, user, out);
       }},
      {"all groups",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICGroups> groups;
         return Keep(db->get_Groups(&groups), groups, out);
       }},
      {"a user's groups, first",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICUser> user;
         ComPtr<IICGroups> groups;
         ComPtr<IICGroup> group;
         HRESULT hr = db->GetUser(VariantValue(u"alice").Get(), &user);
         if (SUCCEEDED(hr)) hr = user->get_Groups(&groups);
         if (SUCCEEDED(hr)) hr = groups->get_Item(zero.Get(), &group);
         return Keep(hr, group, out);
       }},
      {"a user's colleagues",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICUser> user;
         ComPtr<IICUser3> user3;
         ComPtr<IICUsers> users;
         HRESULT hr = db->GetUser(VariantValue(u"alice").Get(), &user);
         if (SUCCEEDED(hr)) hr = user->QueryInterface(IID_IICUser3, reinterpret_cast<void**>(&user3));
         if (SUCCEEDED(hr)) hr = user3->GetColleagues(0, &users);
         return Keep(hr, users, out);
       }},
      {"a group's users, first",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICGroup> group;
         ComPtr<IICUsers> users;
         ComPtr<IICUser> user;
         HRESULT hr = db->GetGroup(VariantValue(u"staff").Get(), &group);
         if (SUCCEEDED(hr)) hr = group->get_Users(&users);
         if (SUCCEEDED(hr)) hr = users->get_Item(zero.Get(), &user);
         return Keep(hr, user, out);
       }},
      {"a group's contained groups",
       [&](IICUserDB6* db, ComPtr<IUnknown>& out) {
         ComPtr<IICGroup> group;
         ComPtr<IICGroup2> group2;
         ComPtr<IICGroups> groups;
         HRESULT hr = db->GetGroup(VariantValue(u"staff").Get(), &group);
         if (SUCCEEDED(hr)) hr = group->QueryInterface(IID_IICGroup2, reinterpret_cast<void**>(&group2));
         if (SUCCEEDED(hr)) hr = group2->get_Groups(&groups);
         return Keep(hr, groups, out);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, c.reach(host_.Get(), object));
    ASSERT_TRUE(object);
    EXPECT_FALSE(IsProviderObject(object.Get()));
  }
  // A user host answers every version of the user chain on one interface, and no group interface.
  ComPtr<IICUser> user;
  ASSERT_EQ(S_OK, host_->GetUser(VariantValue(u"bob").Get(), &user));
  for (const IID* iid : {&IID_IICUser2, &IID_IICUser3, &IID_IICUser4}) {
    ComPtr<IUnknown> version;
    ASSERT_EQ(S_OK, user->QueryInterface(*iid, reinterpret_cast<void**>(&version)));
    EXPECT_EQ(static_cast<IUnknown*>(user.Get()), version.Get());
  }
  ComPtr<IUnknown> group;
  EXPECT_EQ(E_NOINTERFACE, user->QueryInterface(IID_IICGroup, reinterpret_cast<void**>(&group)));
}

TEST_F(HostsOverFake, FailuresComeBackWithTheProvidersErrorInformation) {
  IICUser* raw = reinterpret_cast<IICUser*>(0x1);  // poisoned: must come back null
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), host_->GetUser(VariantValue(u"mallory").Get(), &raw));
  EXPECT_EQ(nullptr, raw);
  EXPECT_EQ(u"no such fake user", ErrorText());
  ComPtr<IICGroup> group;
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_GroupNotFound), host_->GetGroup(VariantValue(u"nobody").Get(), &group));
  EXPECT_EQ(u"no such fake group", ErrorText());
  // The slots the fake does not answer are forwarded, not answered by the host.
  EXPECT_EQ(E_NOTIMPL, host_->Slot11());
  LONG kind = 7;
  EXPECT_EQ(E_NOTIMPL, host_->GetObjectType(BStr(u"alice").Get(), &kind));
  EXPECT_EQ(0, kind);
  // Null outputs.
  EXPECT_EQ(E_POINTER, host_->GetUser(VariantValue(u"alice").Get(), nullptr));
  EXPECT_EQ(E_POINTER, host_->GetGroupNames(nullptr));
  EXPECT_EQ(E_POINTER, host_->CheckAccount(nullptr, BStr(u"alice").Get(), nullptr, nullptr));
}

TEST_F(HostsOverFake, ListsAreNeverEmpty) {
  VariantValue values, names;
  ASSERT_EQ(S_OK, host_->GetUserValue(BStr(u"alice").Get(), 6, &values));
  ASSERT_EQ(S_OK, host_->GetGroupNames(&names));
  for (const VariantValue* list : {std::addressof(values), std::addressof(names)}) {
    ASSERT_EQ(VT_ARRAY | VT_BSTR, list->Type());
    EXPECT_EQ(1u, SafeArrayGetDim(list->Get().parray));
    LONG lower = 7, upper = 7;
    SafeArrayGetLBound(list->Get().parray, 1, &lower);
    SafeArrayGetUBound(list->Get().parray, 1, &upper);
    EXPECT_EQ(0, lower);
    EXPECT_EQ(-1, upper);
  }
}

TEST_F(HostsOverFake, WorkListNamesAreCachedByKeyWithTheUsersLockedFlag) {
  model_.users[u"alice"].locked = true;
  BStr first, second;
  ASSERT_EQ(S_OK, host_->GetUserName(nullptr, BStr(u"alice").Get(), &first));
  // Another pass-through argument is answered from the cache too.
  ASSERT_EQ(S_OK, host_->GetUserName(host_.Get(), BStr(u"alice").Get(), &second));
  EXPECT_EQ(u"alice", std::u16string(second.View()));
  VARIANT_BOOL locked = VARIANT_FALSE;
  BStr third;
  ASSERT_EQ(S_OK, host_->CheckAccount(nullptr, BStr(u"alice").Get(), &locked, &third));
  EXPECT_EQ(VARIANT_TRUE, locked);
  EXPECT_EQ(1, model_.nameCalls);
  // A key differing in case is another entry.
  model_.users[u"Alice"] = {u"Alice", false};
  ASSERT_EQ(S_OK, host_->GetWorkListName(BStr(u"Alice").Get(), &third));
  EXPECT_EQ(2, model_.nameCalls);
  // An unknown key is refused and not cached.
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), host_->GetWorkListName(BStr(u"mallory").Get(), &third));
  EXPECT_EQ(u"<none>", CachedWorkListName(u"mallory"));
}

TEST_F(HostsOverFake, ChangingAUserDropsWhatTheCachesHoldOfIt) {
  struct Case {
    const char* what;
    std::function<HRESULT(IICUser4*)> change;
    bool dropsWorkListName;
    bool dropsUser;
  };
  const Case cases[] = {
      {"a new name", [](IICUser4* user) { return user->put_Name(BStr(u"Alice's list").Get()); }, true, true},
      {"a saved change", [](IICUser4* user) { return user->Save(0); }, true, true},
      {"a change given up", [](IICUser4* user) { return user->Save(1); }, false, false},
      {"a new locked flag", [](IICUser4* user) { return user->put_Locked(VARIANT_TRUE); }, true, false},
      {"a value of its own", [](IICUser4* user) { return user->put_Email(BStr(u"a@example.org").Get()); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_.users[u"alice"] = {u"alice", false};
    KsWorkListNameCacheRemoveName(u"alice");
    BStr name;
    ASSERT_EQ(S_OK, host_->GetUserName(nullptr, BStr(u"alice").Get(), &name));
    FillUserCache(u"alice");
    ComPtr<IICUser> user;
    ASSERT_EQ(S_OK, host_->GetUser(VariantValue(u"alice").Get(), &user));
    ComPtr<IICUser4> user4;
    ASSERT_EQ(S_OK, user->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&user4)));
    const HRESULT changed = c.change(user4.Get());
    // A value the fake does not keep is still passed to it, and its answer is the result.
    EXPECT_EQ(c.what == std::string("a value of its own") ? E_NOTIMPL : S_OK, changed);
    EXPECT_EQ(c.dropsWorkListName ? u"<none>" : u"alice", CachedWorkListName(u"alice"));
    EXPECT_EQ(!c.dropsUser, UserCacheHolds(u"alice"));
    KsUserCacheRemove(u"alice");
  }
  // After the locked flag changed, the next request asks the provider and sees the new flag.
  VARIANT_BOOL locked = VARIANT_TRUE;
  BStr name;
  ASSERT_EQ(S_OK, host_->CheckAccount(nullptr, BStr(u"bob").Get(), &locked, &name));
  EXPECT_EQ(VARIANT_FALSE, locked);
  ComPtr<IICUser> bob;
  ComPtr<IICUser4> bob4;
  ASSERT_EQ(S_OK, host_->GetUser(VariantValue(u"bob").Get(), &bob));
  ASSERT_EQ(S_OK, bob->QueryInterface(IID_IICUser4, reinterpret_cast<void**>(&bob4)));
  ASSERT_EQ(S_OK, bob4->put_Locked(VARIANT_TRUE));
  const int before = model_.nameCalls;
  ASSERT_EQ(S_OK, host_->CheckAccount(nullptr, BStr(u"bob").Get(), &locked, &name));
  EXPECT_EQ(before + 1, model_.nameCalls);
  EXPECT_EQ(VARIANT_TRUE, locked);
}

TEST_F(HostsOverFake, TheHostExpandsOnceTheProviderShowsItDoesNot) {
  struct Case {
    HRESULT provider;
    HRESULT expected;
    VARTYPE type;
    int providerCallsAfterTwo;
  };
  const Case cases[] = {
      {S_OK, S_OK, VT_BSTR, 2},
      {E_FAIL, E_FAIL, VT_EMPTY, 2},
      {E_NOTIMPL, S_OK, VT_ARRAY | VT_VARIANT, 1},
      {E_NOINTERFACE, S_OK, VT_ARRAY | VT_VARIANT, 1},
      {static_cast<HRESULT>(0x80131501), S_OK, VT_ARRAY | VT_VARIANT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    model_.expansion = c.provider;
    model_.expansionCalls = 0;
    ComPtr<IICUserDB6> host;
    ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB6, reinterpret_cast<void**>(&host)));
    VARIANT missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    for (int call = 0; call < 2; ++call) {
      VariantValue names;
      EXPECT_EQ(c.expected, host->ExpandAccountList(NamesArray({u"*"}).Get(), VARIANT_FALSE, missing, &names));
      EXPECT_EQ(c.type, names.Type());
    }
    EXPECT_EQ(c.providerCallsAfterTwo, model_.expansionCalls);
  }
}

TEST_F(HostsOverFake, TheObjectLayersViewsReachTheSameSlots) {
  ComPtr<IICUserDB5> accounts;
  ASSERT_EQ(S_OK, host_->QueryInterface(IID_IICUserDB5, reinterpret_cast<void**>(&accounts)));
  SHORT locked = 7;
  BStr name;
  ASSERT_EQ(S_OK, accounts->CheckAccount(nullptr, BStr(u"bob").Get(), &locked, &name));
  EXPECT_EQ(u"bob", std::u16string(name.View()));
  EXPECT_EQ(VARIANT_FALSE, locked);
  ComPtr<IICUserDB4> values;
  ASSERT_EQ(S_OK, host_->QueryInterface(IID_IICUserDB4, reinterpret_cast<void**>(&values)));
  VariantValue value;
  ASSERT_EQ(S_OK, values->GetUserValue(BStr(u"bob").Get(), 6, &value));
  EXPECT_EQ(VT_ARRAY | VT_BSTR, value.Type());
}

namespace {

uint64_t hostTestNow = 0;
uint64_t HostTestClock() { return hostTestNow; }

}  // namespace

TEST_F(HostsOverFake, AnExpiredWorkListNameIsAskedOfTheProviderAgain) {
  WriteDword(u"\\OML", u"UserGroupCacheTimeout", 1);
  KsForgetCacheTimeout();
  hostTestNow = 1'000'000'000ULL;
  KsSetCacheClock(&HostTestClock);
  struct Step {
    uint64_t later;  // since the first request
    const char16_t* name;
    int providerCalls;
  };
  const Step steps[] = {
      {0, u"alice", 1},
      {kFileTimeUnitsPerMinute - 1, u"alice", 1},  // still live: the provider's newer name is not seen
      {kFileTimeUnitsPerMinute, u"Alice's list", 2},
      {kFileTimeUnitsPerMinute + 1, u"Alice's list", 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.later);
    hostTestNow = 1'000'000'000ULL + step.later;
    BStr name;
    ASSERT_EQ(S_OK, host_->GetUserName(nullptr, BStr(u"alice").Get(), &name));
    EXPECT_EQ(step.name, std::u16string(name.View()));
    EXPECT_EQ(step.providerCalls, model_.nameCalls);
    model_.users[u"alice"].name = u"Alice's list";
  }
}
