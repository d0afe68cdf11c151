// The user database of a vault server reached from another process: a client logged on to the other computer gets
// it from the server object and works in the server's own user database. Any account reads it; only the server's
// administrators change it, as the server decides; and what an administrator changes there is what the server's
// sections see at the next log-on, with no cache in between. The server also tells such a client whether its
// computer knows an account name, as it tells a caller in its own process.
#include "RemoteVaultComputer.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomServer.h>
#include <userdb/UserDatabaseProvider.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Rpc/Rpc.h>
#include <TestSupport/TestAccountIds.h>
#include <TestSupport/TestComputer.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr char kPassword[] = "wonder land";

// alice is an account of the other computer, ada one of its administrators (the members of "sudo").
std::string UserDatabaseAccounts() {
  const std::string hash = CvTestPasswordHash(kPassword);
  return CvWithTestAccountIds(std::string("user:alice:{0}:{0}:Alice:")) + hash +
         CvWithTestAccountIds(std::string("\nuser:ada:{1}:{1}:Ada:")) + hash +
         CvWithTestAccountIds(std::string("\ngroup:alice:{0}:\ngroup:ada:{1}:\ngroup:sudo:{2}:ada\n"));
}

template <class I>
ComPtr<I> As(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
  return face;
}

// The description of the calling thread's error information, empty when there is none.
std::u16string ErrorDescription() {
  ComPtr<IErrorInfo> error;
  BStr text;
  if (GetErrorInfo(0, &error) != S_OK || !error || FAILED(error->GetDescription(&text))) return {};
  return std::u16string(text.View());
}

class VaultUserDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    // The client knows the server's and the user database's interfaces (their proxies) from its own registration.
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_OBJSRV_MODULE));
    ASSERT_NO_FATAL_FAILURE(RegisterModule(VAULTSVC_USERDB_MODULE));
    ASSERT_TRUE(computer_.ok()) << computer_.Log();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    joined_ = true;
  }
  void TearDown() override {
    if (joined_) CoUninitialize();
  }

  // The server object on the other computer for user, as a client connects to it (its first automation face), and
  // asked for the face that hands out the user database.
  ComPtr<DKSServer10> Server(const char16_t* user) {
    ComPtr<DKSServer> server;
    EXPECT_EQ(S_OK, RemoteVaultComputer::Activate(CLSID_KSLocalServer, IID_DKSServer, user, u"wonder land",
                                                  reinterpret_cast<void**>(&server)))
        << computer_.Log();
    return As<DKSServer10>(server.Get(), IID_DKSServer10);
  }
  // A new user-database object of the server, for user.
  ComPtr<IICUserDB7> UserDatabase(const char16_t* user) {
    ComPtr<DKSServer10> server = Server(user);
    ComPtr<IUnknown> object;
    if (server) EXPECT_EQ(S_OK, server->CreateUserDatabase(&object));
    return As<IICUserDB7>(object.Get(), IID_IICUserDB7);
  }
  // Opens a section of "Main" as user: the server asks its user database at this log-on.
  HRESULT OpenSection(const char16_t* user) {
    ComPtr<DKSServer10> server = Server(user);
    if (!server) return E_FAIL;
    ComPtr<IDispatch> found;
    HRESULT hr = server->GetDataStore(BStr(u"Main").Get(), &found);
    if (FAILED(hr)) return hr;
    ComPtr<DKSDataStore> store = As<DKSDataStore>(found.Get(), IID_DKSDataStore);
    ComPtr<IDispatch> section;
    return store ? store->OpenSection(BStr(u"").Get(), nullptr, VARIANT_FALSE, nullptr, 2, nullptr, &section)
                 : E_NOINTERFACE;
  }

  static ComPtr<IICUser5> User(IICUserDB* database, const char16_t* name) {
    ComPtr<IICUser> user;
    const HRESULT hr = database->GetUser(VariantValue(name).Get(), &user);
    return SUCCEEDED(hr) ? As<IICUser5>(user.Get(), IID_IICUser5) : nullptr;
  }
  static ComPtr<IICGroup3> Group(IICUserDB* database, const char16_t* name) {
    ComPtr<IICGroup> group;
    const HRESULT hr = database->GetGroup(VariantValue(name).Get(), &group);
    return SUCCEEDED(hr) ? As<IICGroup3>(group.Get(), IID_IICGroup3) : nullptr;
  }
  static std::u16string FullName(IICUser5* user) {
    BStr name;
    if (user) user->get_FullName(&name);
    return std::u16string(name.View());
  }
  static bool Locked(IICUser5* user) {
    VARIANT_BOOL locked = VARIANT_FALSE;
    if (user) user->get_Locked(&locked);
    return locked != VARIANT_FALSE;
  }
  static std::u16string MemberNames(IICGroup3* group) {
    ComPtr<IICUsers> users;
    if (!group || FAILED(group->get_Users(&users))) return u"?";
    LONG count = 0;
    users->get_Count(&count);
    std::u16string names;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<IICUser> user;
      BStr name;
      if (SUCCEEDED(users->get_Item(VariantValue(i).Get(), &user)) && SUCCEEDED(user->get_Name(&name)))
        names += (names.empty() ? u"" : u",") + std::u16string(name.View());
    }
    return names;
  }

  CvTempStateRoot client_;
  RemoteVaultComputer computer_{client_.path(), UserDatabaseAccounts()};
  bool joined_ = false;
};

TEST_F(VaultUserDatabaseTest, AnAccountThatIsNoAdministratorReadsTheUsersAndIsRefusedEveryWrite) {
  // A group of the user database's own, for the member changes.
  ComPtr<IICUserDB7> administration = UserDatabase(u"ada");
  ASSERT_TRUE(administration);
  ComPtr<IICGroup> made;
  ASSERT_EQ(S_OK, administration->CreateGroup(BStr(u"reviewers").Get(), &made));

  ComPtr<IICUserDB7> database = UserDatabase(u"alice");
  ASSERT_TRUE(database);
  ComPtr<IICUsers> users;
  ASSERT_EQ(S_OK, database->get_Users(&users));
  LONG count = 0;
  ASSERT_EQ(S_OK, users->get_Count(&count));
  EXPECT_GE(count, 2);
  ComPtr<IICUser5> ada = User(database.Get(), u"ada");
  ASSERT_TRUE(ada);
  EXPECT_EQ(u"Ada", FullName(ada.Get()));

  struct Write {
    const char* name;
    std::function<HRESULT()> run;
  } writes[] = {
      {"create a user", [&] {
         ComPtr<IICUser> user;
         return database->CreateUser(BStr(u"eve").Get(), &user);
       }},
      {"create a group", [&] {
         ComPtr<IICGroup> group;
         return database->CreateGroup(BStr(u"eves").Get(), &group);
       }},
      {"delete a user", [&] { return database->DeleteUser(VariantValue(u"ada").Get()); }},
      {"delete a group", [&] { return database->DeleteGroup(VariantValue(u"reviewers").Get()); }},
      {"lock a user", [&] { return ada->put_Locked(VARIANT_TRUE); }},
      {"change a user", [&] {
         const HRESULT hr = ada->put_FullName(BStr(u"Mallory").Get());
         return FAILED(hr) ? hr : ada->Update(VARIANT_FALSE);
       }},
      {"add a member", [&] { return Group(database.Get(), u"reviewers")->AddUser(VariantValue(u"alice").Get()); }},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.name);
    EXPECT_EQ(E_ACCESSDENIED, write.run());
    EXPECT_NE(std::u16string::npos, ErrorDescription().find(u"administrators"));
  }

  // Nothing changed, as the server's own user database tells.
  ComPtr<IICUserDB7> after = UserDatabase(u"ada");
  ASSERT_TRUE(after);
  EXPECT_FALSE(User(after.Get(), u"eve"));
  EXPECT_FALSE(Group(after.Get(), u"eves"));
  ComPtr<IICUser5> adaAfter = User(after.Get(), u"ada");
  ASSERT_TRUE(adaAfter);
  EXPECT_EQ(u"Ada", FullName(adaAfter.Get()));
  EXPECT_FALSE(Locked(adaAfter.Get()));
  EXPECT_EQ(u"", MemberNames(Group(after.Get(), u"reviewers").Get()));
}

TEST_F(VaultUserDatabaseTest, AnAdministratorCreatesChangesAndDeletesUsersAndGroupsInTheServer) {
  ComPtr<IICUserDB7> database = UserDatabase(u"ada");
  ASSERT_TRUE(database);
  ComPtr<IICUser> made;
  ASSERT_EQ(S_OK, database->CreateUser(BStr(u"dora").Get(), &made));
  ComPtr<IICUser5> dora = As<IICUser5>(made.Get(), IID_IICUser5);
  ASSERT_TRUE(dora);
  ASSERT_EQ(S_OK, dora->put_FullName(BStr(u"Dora Drake").Get()));
  ASSERT_EQ(S_OK, dora->AddEmailAddress(BStr(u"dora@example.org").Get(), 0));
  ASSERT_EQ(S_OK, dora->Update(VARIANT_FALSE));
  ComPtr<IICGroup> madeGroup;
  ASSERT_EQ(S_OK, database->CreateGroup(BStr(u"reviewers").Get(), &madeGroup));
  ComPtr<IICGroup3> group = As<IICGroup3>(madeGroup.Get(), IID_IICGroup3);
  ASSERT_TRUE(group);
  ASSERT_EQ(S_OK, group->put_Name(BStr(u"checkers").Get()));
  ASSERT_EQ(S_OK, group->put_Description(BStr(u"They check drawings").Get()));
  ASSERT_EQ(S_OK, group->Update(VARIANT_FALSE));
  ASSERT_EQ(S_OK, group->AddUser(VariantValue(u"dora").Get()));

  // Read back through a new object of the server: what was stored there.
  {
    ComPtr<IICUserDB7> reread = UserDatabase(u"alice");
    ASSERT_TRUE(reread);
    ComPtr<IICUser5> stored = User(reread.Get(), u"dora");
    ASSERT_TRUE(stored);
    EXPECT_EQ(u"Dora Drake", FullName(stored.Get()));
    VariantValue addresses;
    ASSERT_EQ(S_OK, stored->get_EmailAddresses(&addresses));
    EXPECT_TRUE(addresses.Get().vt & VT_ARRAY);
    ComPtr<IICGroup3> checkers = Group(reread.Get(), u"checkers");
    ASSERT_TRUE(checkers);
    EXPECT_FALSE(Group(reread.Get(), u"reviewers"));
    BStr description;
    ASSERT_EQ(S_OK, checkers->get_Description(&description));
    EXPECT_EQ(u"They check drawings", std::u16string(description.View()));
    EXPECT_EQ(u"dora", MemberNames(checkers.Get()));
  }

  EXPECT_EQ(S_OK, database->DeleteGroup(VariantValue(u"checkers").Get()));
  EXPECT_EQ(S_OK, database->DeleteUser(VariantValue(u"dora").Get()));
  ComPtr<IICUserDB7> reread = UserDatabase(u"alice");
  ASSERT_TRUE(reread);
  EXPECT_FALSE(User(reread.Get(), u"dora"));
  EXPECT_FALSE(Group(reread.Get(), u"checkers"));
}

// The server keeps the name and locked flag its log-ons asked for a while; a lock made through its own user
// database reaches the next log-on at once, and so does the unlock.
TEST_F(VaultUserDatabaseTest, ALockMadeThroughTheServerRefusesTheNextLogOnAtOnce) {
  ASSERT_EQ(S_OK, OpenSection(u"alice")) << computer_.Log();
  ComPtr<IICUserDB7> database = UserDatabase(u"ada");
  ASSERT_TRUE(database);
  ComPtr<IICUser5> alice = User(database.Get(), u"alice");
  ASSERT_TRUE(alice);
  ASSERT_EQ(S_OK, alice->put_Locked(VARIANT_TRUE));
  EXPECT_EQ(KSOM_E_USER_LOCKED_CANNOTCONNECTTODATASTORE, OpenSection(u"alice"));
  ASSERT_EQ(S_OK, alice->put_Locked(VARIANT_FALSE));
  EXPECT_EQ(S_OK, OpenSection(u"alice"));
}

}  // namespace

TEST_F(VaultUserDatabaseTest, TheServerTellsAClientInAnotherProcessWhetherItsComputerKnowsAnAccount) {
  ComPtr<DKSServer11> server = As<DKSServer11>(Server(u"alice").Get(), IID_DKSServer11);
  ASSERT_TRUE(server);
  const struct Case {
    const char16_t* account;
    HRESULT expected;
    VARIANT_BOOL valid;
  } cases[] = {
      {u"ada", S_OK, VARIANT_TRUE},
      {u"no-such-account-here", E_INVALIDARG, VARIANT_FALSE},
      {u"", E_INVALIDARG, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account, c.account + std::char_traits<char16_t>::length(c.account)));
    VARIANT_BOOL valid = 7;
    EXPECT_EQ(c.expected, server->CheckAccountName(BStr(c.account).Get(), &valid));
    EXPECT_EQ(c.valid, valid);
  }
}
