// The accounts' change mark: its generation moves with every change to the file the accounts are read from
// (written in place, replaced, given another time, removed, another state root) and stays while nothing changes;
// and whether an account, by its user ID, may still be served.
#include "SecurityTestRoot.h"

#include <Security/AccountChanges.h>
#include <Security/AccountDirectory.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using sectest::Ids;

class AccountChangesTest : public sectest::SecurityRoot {
 protected:
  std::string AccountsPath() const { return root_.path() + "/accounts"; }
  // The accounts as an administrator's tool writes them: a new file renamed over the old one.
  void ReplaceAccounts(const std::string& text) {
    const std::string made = AccountsPath() + ".new";
    std::ofstream(made) << text;
    ASSERT_EQ(0, std::rename(made.c_str(), AccountsPath().c_str()));
  }
  static std::string Without(std::string text, const std::string& part) {
    const size_t at = text.find(part);
    if (at != std::string::npos) text.erase(at, part.size());
    return text;
  }
};

TEST_F(AccountChangesTest, TheGenerationMovesWithEveryChangeOfTheAccountsAndOnlyThen) {
  std::unique_ptr<CvTempStateRoot> otherRoot;
  struct Change {
    const char* what;
    std::function<void()> make;
    bool moves;
  };
  const Change changes[] = {
      {"nothing", [] {}, false},
      {"alice taken out of sudo, written in place",
       [&] { WriteAccounts(Without(DefaultAccounts(), "group:sudo:27:alice\n") + "group:sudo:27:\n"); }, true},
      {"bob locked, the file replaced",
       [&] { ReplaceAccounts(Without(DefaultAccounts(), Ids("user:bob:{1}:100:Bob:x\n")) +
                             Ids("user:bob:{1}:100:Bob:!x\n")); },
       true},
      {"bob removed", [&] { WriteAccounts(Without(DefaultAccounts(), Ids("user:bob:{1}:100:Bob:x\n"))); }, true},
      {"only the modification time set back",
       [&] {
         const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         ASSERT_EQ(0, utimensat(AT_FDCWD, AccountsPath().c_str(), times, 0));
       },
       true},
      {"the file removed: the system's accounts", [&] { ASSERT_EQ(0, std::remove(AccountsPath().c_str())); }, true},
      {"the file made again", [&] { WriteAccounts(DefaultAccounts()); }, true},
      {"another state root", [&] { otherRoot = std::make_unique<CvTempStateRoot>(); }, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const uint64_t before = cvsec::AccountsGeneration();
    ASSERT_NE(0u, before);
    ASSERT_NO_FATAL_FAILURE(change.make());
    const uint64_t after = cvsec::AccountsGeneration();
    if (change.moves) {
      EXPECT_GT(after, before);
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_EQ(after, cvsec::AccountsGeneration());  // once seen, a change is not seen again
  }
}

TEST_F(AccountChangesTest, AnAccountByItsIdIsUsableWhileItIsThereAndNotLocked) {
  struct Case {
    const char* what;
    uid_t uid;
    bool usable;
  };
  const Case cases[] = {
      {"alice", sectest::Alice(), true},
      {"carol, locked", CvTestAccountId(2), false},
      {"an ID no account has", CvTestAccountId(3), false},
      {"SYSTEM, which the file does not need to list", 0, true},
  };
  WriteAccounts(Without(DefaultAccounts(), "user:root:0:0:root:x\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.usable, cvsec::IsAccountIdUsable(c.uid));
  }
  WriteAccounts(Without(DefaultAccounts(), Ids("user:alice:{0}:{0}:Alice Liddell:x\n")) +
                Ids("user:alice:{0}:{0}:Alice Liddell:!x\n"));
  EXPECT_FALSE(cvsec::IsAccountIdUsable(sectest::Alice()));
}

}  // namespace
