// The user-database host over the direct provider, after the set-up from the registry: the log-on operations,
// the work-list name cache in front of the provider and its invalidation, an unknown user, and the settings the
// set-up refuses.
#include "UserDbTestSupport.h"

#include "CICUserDBHost.h"
#include "CUserStore.h"

#include <userdb/UserDatabase.h>

#include <objsrv/KsomSection.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <memory>

namespace {

struct Checked {
  HRESULT hr;
  SHORT locked;
  std::u16string name;
};

Checked Check(IICUserDB5* host, const char16_t* logonName) {
  Checked result{E_FAIL, 7, {}};
  BSTR name = nullptr;
  result.hr = host->CheckAccount(nullptr, BStr(logonName).Get(), &result.locked, &name);
  if (name) result.name = name;
  SysFreeString(name);
  return result;
}

}  // namespace

class UserDbHost : public UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    WriteDword(u"\\Server", u"UseEnterpriseServicesForUserManagement", 0);
  }
  ComPtr<IICUserDB5> MakeHost() {
    ComPtr<IICUserDB5> host;
    EXPECT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB5, reinterpret_cast<void**>(&host)));
    return host;
  }
  static std::shared_ptr<CUserDirectory> Directory() {
    std::shared_ptr<CUserDirectory> directory;
    EXPECT_EQ(S_OK, CUserDirectory::Current(&directory));
    return directory;
  }
};

TEST_F(UserDbHost, LogOnAsksTheStoredLockAndWorkListName) {
  ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  auto host = MakeHost();
  ASSERT_TRUE(host);
  const Checked first = Check(host.Get(), u".\\alice");
  EXPECT_EQ(S_OK, first.hr);
  EXPECT_EQ(VARIANT_FALSE, first.locked);
  EXPECT_EQ(u"alice", first.name);

  // Changing the user through the provider drops what the cache held of it.
  UserRecord record;
  record.locked = true;
  record.workListName = u"Alice's list";
  ASSERT_EQ(S_OK, Directory()->SetRecord(u"alice", record));
  const Checked locked = Check(host.Get(), u".\\alice");
  EXPECT_EQ(S_OK, locked.hr);
  EXPECT_EQ(VARIANT_TRUE, locked.locked);
  EXPECT_EQ(u"Alice's list", locked.name);

  BSTR name = nullptr;
  ASSERT_EQ(S_OK, host->GetUserName(nullptr, BStr(u".\\alice").Get(), &name));
  EXPECT_EQ(std::u16string(u"Alice's list"), name);
  SysFreeString(name);

  struct FullNameCase {
    const char16_t* account;
    const char16_t* expected;
  };
  for (const FullNameCase& c : {FullNameCase{u"alice", u"Alice Archer"}, FullNameCase{u"bob", u"bob"}}) {
    BSTR full = nullptr;
    ASSERT_EQ(S_OK, host->GetDisplayName(BStr(c.account).Get(), &full));
    EXPECT_EQ(std::u16string(c.expected), full);
    SysFreeString(full);
  }
}

TEST_F(UserDbHost, ALookupKeyIsAnsweredFromTheCacheWhileItsEntryLives) {
  ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  auto host = MakeHost();
  ASSERT_EQ(u"bob", Check(host.Get(), u"bob").name);
  // A change that bypasses the provider (another process on the same file) is not seen while the entry lives.
  std::unique_ptr<CUserStore> store;
  ASSERT_EQ(S_OK, CUserStore::Open(root_.path() + "/userdb/userdb.sqlite", &store));
  ASSERT_EQ(S_OK, store->Write(u"bob", UserRecord{true, {}, {}, {}, u"Bob's list"}));
  const Checked cached = Check(host.Get(), u"bob");
  EXPECT_EQ(VARIANT_FALSE, cached.locked);
  EXPECT_EQ(u"bob", cached.name);
  // The same user under another key is asked of the provider.
  EXPECT_EQ(u"Bob's list", Check(host.Get(), u".\\bob").name);
}

TEST_F(UserDbHost, AnUnknownUserIsRefusedWithItsName) {
  ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  auto host = MakeHost();
  const Checked unknown = Check(host.Get(), u"mallory");
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), unknown.hr);
  EXPECT_TRUE(unknown.name.empty());
  EXPECT_NE(std::u16string::npos, ErrorText().find(u"mallory"));
  BSTR name = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), host->GetDisplayName(BStr(u"mallory").Get(), &name));
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(E_POINTER, host->GetUserName(nullptr, BStr(u"alice").Get(), nullptr));
}

TEST_F(UserDbHost, SetUpRefusesSettingsItCannotServe) {
  struct Case {
    const char* what;
    DWORD enterprise;
    DWORD naming;
    DWORD connectionOptions;
    const char16_t* connection;
    HRESULT expected;
  };
  const Case cases[] = {
      {"defaults", 0, 0, 0, nullptr, S_OK},
      {"naming and connection options", 0, 0x80000000u, 1, nullptr, S_OK},
      {"an SQLite file", 0, 0, 0, u"sqlite:other.sqlite", S_OK},
      {"unknown naming bit", 0, 1, 0, nullptr, E_FAIL},
      {"unknown connection option", 0, 0, 2, nullptr, E_FAIL},
      {"a server database", 0, 0, 0, u"postgresql://vault@localhost/users", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
      {"the enterprise provider", 1, 0, 0, nullptr, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDword(u"\\Server", u"UseEnterpriseServicesForUserManagement", c.enterprise);
    WriteDword(u"\\Server\\UserDatabase", u"NamingOptions", c.naming);
    WriteDword(u"\\Server\\UserDatabase", u"ConnectionOptions", c.connectionOptions);
    WriteString(u"\\Server\\UserDatabase", u"ConnectionString", c.connection ? c.connection : u"");
    EXPECT_EQ(c.expected, KsInitializeUserDatabase());
    // The work-list name cache is made whatever the provider's outcome.
    EXPECT_NE(nullptr, CWorkListNameCache::Instance());
    ComPtr<IICUserDB5> host;
    const HRESULT made = CICUserDBHost::Create(nullptr, IID_IICUserDB5, reinterpret_cast<void**>(&host));
    EXPECT_EQ(c.enterprise ? REGDB_E_CLASSNOTREG : S_OK, made);
    KsShutdownUserDatabase();
  }
}

// What the object layer hands a client is the host: the user database's own users, groups and records reach the
// provider through it, and what it hands back are hosts again.
TEST_F(UserDbHost, TheDatabasesOwnUsersAndGroupsAreReachedThroughTheHost) {
  ASSERT_EQ(S_OK, KsInitializeUserDatabase());
  ComPtr<IICUserDB7> host;
  ASSERT_EQ(S_OK, CICUserDBHost::Create(nullptr, IID_IICUserDB7, reinterpret_cast<void**>(&host)));
  ComPtr<IICUser> made;
  ASSERT_EQ(S_OK, host->CreateUser(BStr(u"dora").Get(), &made)) << WideToUtf8(ErrorText());
  ComPtr<IICUser5> dora;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IICUser5, reinterpret_cast<void**>(&dora)));
  ASSERT_EQ(S_OK, dora->AddAccount(BStr(u"CORP\\dora").Get(), 0));
  ASSERT_EQ(S_OK, dora->Update(VARIANT_FALSE)) << WideToUtf8(ErrorText());
  BStr owner;
  ASSERT_EQ(S_OK, host->GetAccountOwner(BStr(u"corp\\DORA").Get(), &owner));
  EXPECT_EQ(u"dora", std::u16string(owner.View()));

  ComPtr<IICGroup> madeGroup;
  ComPtr<IICGroup3> group;
  ASSERT_EQ(S_OK, host->CreateGroup(BStr(u"Reviewers").Get(), &madeGroup));
  ASSERT_EQ(S_OK, madeGroup->QueryInterface(IID_IICGroup3, reinterpret_cast<void**>(&group)));
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"dora").Get()));
  ComPtr<IICUsers> members;
  LONG count = 0;
  ASSERT_EQ(S_OK, group->get_Users(&members));
  ASSERT_EQ(S_OK, members->get_Count(&count));
  EXPECT_EQ(1, count);

  ASSERT_EQ(S_OK, host->DeleteGroup(VariantValue(u"Reviewers").Get()));
  ASSERT_EQ(S_OK, host->DeleteUser(VariantValue(u"dora").Get()));
  ComPtr<IICUser> gone;
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_UserNotFound), host->GetUser(VariantValue(u"dora").Get(), &gone));
}
