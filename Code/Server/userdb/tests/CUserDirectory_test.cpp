// The direct provider's directory: users and groups from the machine's accounts, the values they do not carry
// kept in the provider's own database, and the connection texts it takes or refuses.
#include "UserDbTestSupport.h"

#include "CUserStore.h"

#include <Security/AccountDirectory.h>

#include <sys/stat.h>

#include <algorithm>

namespace {

std::shared_ptr<CUserDirectory> Current() {
  std::shared_ptr<CUserDirectory> directory;
  EXPECT_EQ(S_OK, CUserDirectory::Current(&directory));
  return directory;
}

bool FileExists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST_F(UserDbTest, UsersAndGroupsAreTheMachinesAccounts) {
  auto directory = Current();
  ASSERT_TRUE(directory);
  const auto users = directory->Users();
  auto alice = std::find_if(users.begin(), users.end(), [](const auto& u) { return u.name == u"alice"; });
  ASSERT_NE(users.end(), alice);
  EXPECT_EQ(u"Alice Archer", alice->fullName);
  EXPECT_NE(users.end(), std::find_if(users.begin(), users.end(), [](const auto& u) { return u.name == u"bob"; }));

  const auto groups = directory->Groups();
  EXPECT_NE(groups.end(), std::find_if(groups.begin(), groups.end(), [](const auto& g) { return g.name == u"staff"; }));
  std::vector<std::u16string> members;
  ASSERT_EQ(S_OK, directory->GroupMembers(u"staff", &members));
  std::sort(members.begin(), members.end());
  EXPECT_EQ((std::vector<std::u16string>{u"alice", u"bob"}), members);
  EXPECT_EQ(HRESULT_FROM_WIN32(NERR_GroupNotFound), directory->GroupMembers(u"nosuchgroup", &members));
  EXPECT_TRUE(members.empty());
}

TEST_F(UserDbTest, LogonNamesResolveToThisComputersAccountsAndTheServersOwn) {
  auto directory = Current();
  ASSERT_TRUE(directory);
  struct Case {
    std::u16string logonName;
    HRESULT expected;
    const char16_t* account;
  };
  const Case cases[] = {
      {u"alice", S_OK, u"alice"},
      {u".\\alice", S_OK, u"alice"},
      {cvsec::AccountDomainName() + u"\\alice", S_OK, u"alice"},
      {u"NT AUTHORITY\\SYSTEM", S_OK, u"SYSTEM"},
      {u"OTHERDOMAIN\\alice", HRESULT_FROM_WIN32(NERR_UserNotFound), nullptr},
      {u"OTHERDOMAIN\\SYSTEM", HRESULT_FROM_WIN32(NERR_UserNotFound), nullptr},
      {u"nobody", HRESULT_FROM_WIN32(NERR_UserNotFound), nullptr},
      {u"", HRESULT_FROM_WIN32(NERR_UserNotFound), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.logonName.begin(), c.logonName.end()));
    cvsec::DirectoryUser user;
    EXPECT_EQ(c.expected, directory->ResolveAccount(c.logonName.c_str(), &user));
    if (c.expected == S_OK) {
      EXPECT_EQ(std::u16string(c.account), user.name);
    } else {
      EXPECT_NE(std::u16string::npos, ErrorText().find(c.logonName));
    }
  }
}

TEST_F(UserDbTest, StoredValuesRoundTripAcrossConfigurations) {
  ASSERT_EQ(S_OK, CUserDirectory::Configure(u"sqlite:values.sqlite"));
  EXPECT_TRUE(FileExists(root_.path() + "/userdb/values.sqlite"));
  auto directory = Current();
  UserRecord fresh;
  ASSERT_EQ(S_OK, directory->Record(u"alice", &fresh));
  EXPECT_FALSE(fresh.locked);
  std::u16string name;
  ASSERT_EQ(S_OK, directory->WorkListName(u"alice", &name));
  EXPECT_EQ(u"alice", name);

  // Text that would break a statement built by pasting values in.
  UserRecord written{true, u"alice@example.org", u"x'); DROP TABLE users; --", u"review\nsign", u"Alice's list"};
  ASSERT_EQ(S_OK, directory->SetRecord(u"alice", written));
  directory.reset();
  CUserDirectory::Shutdown();
  ASSERT_EQ(S_OK, CUserDirectory::Configure(u"sqlite:values.sqlite"));
  directory = Current();
  UserRecord read;
  ASSERT_EQ(S_OK, directory->Record(u"alice", &read));
  EXPECT_TRUE(read.locked);
  EXPECT_EQ(written.email, read.email);
  EXPECT_EQ(written.recipient, read.recipient);
  EXPECT_EQ(written.toDoList, read.toDoList);
  EXPECT_EQ(written.workListName, read.workListName);
  ASSERT_EQ(S_OK, directory->WorkListName(u"alice", &name));
  EXPECT_EQ(u"Alice's list", name);
  // Another account keeps its defaults.
  ASSERT_EQ(S_OK, directory->Record(u"bob", &read));
  EXPECT_FALSE(read.locked);
  EXPECT_TRUE(read.email.empty());
}

TEST_F(UserDbTest, DefaultDatabaseIsAFileUnderTheStateRootAndServerConnectionsAreRefused) {
  ASSERT_EQ(S_OK, CUserDirectory::Configure(nullptr));
  EXPECT_TRUE(FileExists(root_.path() + "/userdb/userdb.sqlite"));
  for (const char16_t* text : {u"postgresql://vault@localhost/users", u"postgres://localhost/users",
                               u"host=localhost dbname=users"}) {
    SCOPED_TRACE(std::string(std::u16string_view(text).begin(), std::u16string_view(text).end()));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), CUserDirectory::Configure(text));
    EXPECT_NE(std::u16string::npos, ErrorText().find(u"PostgreSQL"));
  }
}
