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
constexpr char kPopulateVariable[] = "CV_REG_TEST_POPULATE_CHILD";
constexpr uid_t kNobody = 65534;

// Runs one test of this program in a child process, as nobody when asNobody; returns its exit status and output.
int RunChild(const std::string& filter, const char* variable, bool asNobody, const std::string& log,
             std::string* output) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    if (asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    setenv(variable, "1", 1);
    execl("/proc/self/exe", "cv_registry_tests", ("--gtest_filter=" + filter).c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  *output = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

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

// Run in a child process: writes the machine hive and exits, so that no process has it open afterwards.
TEST(ReadOnlyHive, Populate) {
  if (!std::getenv(kPopulateVariable)) return;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  DWORD v = 7;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v));
  RegCloseKey(key);
}

// A reader that may not write the hive's folder (a read-only root, or another user under root's hive) reads the
// hive although no other process has it open, also when the side files of an older root are gone.
TEST(ReadOnlyHive, ReadersNeedNoOtherHandleOpen) {
  bool asRoot = geteuid() == 0;
  for (bool sideFilesGone : {false, true}) {
    SCOPED_TRACE(sideFilesGone ? "side files gone" : "side files kept");
    CvTempStateRoot root;
    std::string registry = root.path() + "/registry", output;
    ASSERT_EQ(0, RunChild("ReadOnlyHive.Populate", kPopulateVariable, false, root.path() + "/populate.log", &output))
        << output;
    std::string hive = registry + "/machine.db";
    if (sideFilesGone) {
      unlink((hive + "-wal").c_str());
      unlink((hive + "-shm").c_str());
    }
    if (asRoot) {
      chmod(root.path().c_str(), 0755);
      chmod(registry.c_str(), 0755);
    } else {
      for (const char* side : {"", "-wal", "-shm"}) chmod((hive + side).c_str(), 0444);
      chmod(registry.c_str(), 0555);
    }
    int status = RunChild("ReadOnlyHive.Child", kChildVariable, asRoot, root.path() + "/child.log", &output);
    chmod(registry.c_str(), 0755);
    if (status == 127) GTEST_SKIP() << "the test program cannot run as nobody";
    EXPECT_EQ(0, status) << output;
  }
}
