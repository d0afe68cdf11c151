// An account that has no hive under the state root and may not make one there (the users' folder belongs to the
// root's owner) still reads HKEY_CLASSES_ROOT: the machine's classes, through which its programs find the
// registered servers. Its own HKEY_CURRENT_USER stays unavailable, and the machine's classes stay unwritable to it.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kChildVariable[] = "CV_REG_TEST_ACCOUNT_WITHOUT_HIVE_CHILD";

}  // namespace

// Run by the test below in a child process as the other account.
TEST(AccountWithoutHive, Child) {
  if (!std::getenv(kChildVariable)) return;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{0}", 0, KEY_READ, &key));
  DWORD v = 0, cb = sizeof v;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(7u, v);
  EXPECT_NE(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  RegCloseKey(key);
  EXPECT_NE(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{1}", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
}

// The users' folder as the root's owner may leave it: readable by every account, or its owner's alone (as a root
// made under a private umask has it).
class AccountWithoutHiveTest : public ::testing::TestWithParam<mode_t> {};

TEST_P(AccountWithoutHiveTest, ReadsTheMachineClasses) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user ID needs root";
  CvTempStateRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\CLSID\\{0}", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  DWORD v = 7;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  RegCloseKey(key);
  // The root and its registry passable by every account, the users' folder writable by its owner alone.
  const std::string registry = root.path() + "/registry";
  for (const std::string& folder : {root.path(), registry}) ASSERT_EQ(0, chmod(folder.c_str(), 0755)) << folder;
  ASSERT_EQ(0, chmod((registry + "/users").c_str(), GetParam()));
  const std::string log = root.path() + "/child.log";
  const uid_t other = CvTestAccountId(0);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    if (setgroups(0, nullptr) != 0 || setgid(other) != 0 || setuid(other) != 0) _exit(125);
    setenv(kChildVariable, "1", 1);
    execl("/proc/self/exe", "cv_registry_tests", "--gtest_filter=AccountWithoutHive.Child", nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "the test program cannot run as that account";
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.str();
  EXPECT_FALSE(std::ifstream(registry + "/users/S-1-22-1-" + std::to_string(other) + ".db").good());
}

INSTANTIATE_TEST_SUITE_P(UsersFolder, AccountWithoutHiveTest, ::testing::Values(0755, 0700));
