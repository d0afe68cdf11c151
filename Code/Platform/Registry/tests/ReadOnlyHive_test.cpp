// A machine hive the process may not write opens read-only: reads work, write access is refused.
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kChildVariable[] = "CV_REG_TEST_READONLY_CHILD";
constexpr uid_t kNobody = 65534;

}  // namespace

// Run by the test below in a child process that cannot write the hive.
TEST(ReadOnlyHive, Child) {
  if (!std::getenv(kChildVariable)) return;
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_WRITE, &key));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, MAXIMUM_ALLOWED, &key));
  DWORD v = 0, cb = sizeof v;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(7u, v);
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValueW(key, u"v"));
  RegCloseKey(key);
}

TEST(ReadOnlyHive, OthersCannotWriteTheMachineHive) {
  CvTempStateRoot root;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  DWORD v = 7;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  RegCloseKey(key);
  std::string registry = root.path() + "/registry";
  bool asRoot = geteuid() == 0;
  if (asRoot) {
    chmod(root.path().c_str(), 0755);
    chmod(registry.c_str(), 0755);
  } else {
    chmod((registry + "/machine.db").c_str(), 0444);
  }
  std::string log = root.path() + "/child.log";
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    if (asRoot && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    setenv(kChildVariable, "1", 1);
    execl("/proc/self/exe", "cv_registry_tests", "--gtest_filter=ReadOnlyHive.Child", nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "the test program cannot run as nobody";
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output.str();
}
