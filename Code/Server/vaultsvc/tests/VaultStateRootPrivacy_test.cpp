// The state root as another local account meets it: it may pass through the root to the machine registry hive
// (clients read it to activate) and read that hive, but not write it; every other file the registrar, the server
// and a client made (data store, user database, event log, counters, the server's lock, users' hives) is refused
// to it. Run as root: a child process takes a user ID that no account of the machine uses, chosen at run time.
#include "CKSLocalServer.h"

#include <gtest/gtest.h>

#include "VaultServerProcess.h"

#include <cerrno>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A user ID (and the group ID of the same number) that names no account or group here.
bool UnusedId(uid_t* id) {
  for (uid_t candidate = 61000; candidate < 65000; ++candidate) {
    if (!getpwuid(candidate) && !getgrgid(candidate)) {
      *id = candidate;
      return true;
    }
  }
  return false;
}

// Whether path is one that every local account may read: the machine hive (with its side files) and the servers'
// class records.
bool Shared(const std::string& relative) {
  return relative.rfind("registry/machine.db", 0) == 0 || relative.rfind("run/com/classes/", 0) == 0;
}

// In a child that has taken id: for each path, whether it can be opened for reading ('r') and for writing ('w'),
// written to out as one line per path ("rw", "r-", "--").
void ProbeAs(uid_t id, const std::vector<std::string>& paths, int out) {
  if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(3);
  for (const std::string& path : paths) {
    char line[4] = {'-', '-', '\n', '\0'};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      line[0] = 'r';
      close(fd);
    }
    fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      line[1] = 'w';
      close(fd);
    }
    if (write(out, line, 3) != 3) _exit(4);
  }
  _exit(0);
}

TEST(VaultStateRootPrivacyTest, AnotherAccountReadsOnlyTheMachineHiveAndIsRefusedEveryPrivateFile) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user ID needs root";
  uid_t other = 0;
  if (!UnusedId(&other)) GTEST_SKIP() << "no unused user ID";
  CvTempStateRoot root;
  ASSERT_EQ(0, chmod(root.path().c_str(), 0755));  // as a root made with the usual umask
  std::string output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_REGISTRAR, {VAULTSVC_ENGINE_MODULE, VAULTSVC_OBJSRV_MODULE,
                                                     VAULTSVC_USERDB_MODULE, VAULTSVC_SCRIPT_MODULE},
                                &output))
      << output;
  ASSERT_EQ(0, RunCommandOutput(VAULTSVC_PROGRAM, {"-RegServer"}, &output)) << output;
  {
    VaultServerProcess server("Main", root.path() + "/datastores/Main");
    ASSERT_TRUE(server.Started()) << server.Log();
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"sequence", "private"}, &output)) << output;
    ASSERT_EQ(0, RunCommandOutput(VAULTSVC_CLIENT, {"report", "a record"}, &output)) << output;
    // Probed while the server runs: its counters and its lock exist only now.
    std::vector<std::string> files, relatives;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
      if (!entry.is_regular_file()) continue;
      files.push_back(entry.path().string());
      relatives.push_back(fs::relative(entry.path(), root.path()).string());
    }
    ASSERT_NE(relatives.end(), std::find(relatives.begin(), relatives.end(), "registry/machine.db"));
    int probe[2];
    ASSERT_EQ(0, pipe(probe));
    const pid_t child = fork();
    if (child == 0) ProbeAs(other, files, probe[1]);
    close(probe[1]);
    std::string answers;
    char buffer[4096];
    for (ssize_t got; (got = read(probe[0], buffer, sizeof buffer)) > 0;) answers.append(buffer, got);
    close(probe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(files.size() * 3, answers.size());
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(relatives[i]);
      const std::string access = answers.substr(i * 3, 2);
      if (relatives[i] == "registry/machine.db") {
        EXPECT_EQ("r-", access);  // read by every account, written by its owner alone
      } else if (!Shared(relatives[i])) {
        EXPECT_EQ("--", access);
      }
    }
    EXPECT_GT(files.size(), 8u);
    EXPECT_EQ(0, server.EndWith(SIGTERM)) << server.Log();
  }
}

}  // namespace
