#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kValuesPerChild = 200;
constexpr char kChildVariable[] = "CV_REG_TEST_CHILD_PREFIX";

pid_t StartChild(const std::string& prefix) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildVariable, prefix.c_str(), 1);
    if (FILE* quiet = std::freopen("/dev/null", "w", stdout); !quiet) _exit(126);
    execl("/proc/self/exe", "cv_registry_tests", "--gtest_filter=CrossProcess.ChildWriter", nullptr);
    _exit(127);
  }
  return pid;
}

}  // namespace

// Run by the test below in child processes: writes kValuesPerChild values, one call each.
TEST(CrossProcess, ChildWriter) {
  const char* prefix = std::getenv(kChildVariable);
  if (!prefix) return;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  for (int i = 0; i < kValuesPerChild; ++i) {
    std::u16string name;
    for (char c : prefix + std::to_string(i)) name += static_cast<char16_t>(c);
    DWORD value = i;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4));
  }
  RegCloseKey(key);
}

// Two processes create the same fresh root and write under one key at once: nothing is lost.
TEST(CrossProcess, ConcurrentWritersKeepEveryValue) {
  CvTempStateRoot root;
  pid_t a = StartChild("a"), b = StartChild("b");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  for (pid_t pid : {a, b}) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &key));
  DWORD values = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u * kValuesPerChild, values);
  DWORD v = 0, cb = sizeof v;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"b199", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(199u, v);
  RegCloseKey(key);
  // The seed ran once although both children found the root empty.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE", 0, KEY_READ, &key));
  DWORD subKeys = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(2u, subKeys);  // Classes and Shared
  RegCloseKey(key);
}
