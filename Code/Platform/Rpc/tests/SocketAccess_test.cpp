// Who may connect to a local server's socket: every local account when the server opened its calls to all
// (process security without a descriptor, as the vault server sets it; the peer credentials then say who calls),
// else only the account that runs it, whatever the umask it was started with.
#include "OtherComputer.h"

#include <Rpc/Rpc.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string LocalSocketOf(const sample::OtherComputer& other) {
  return other.root() + "/run/com/" + std::to_string(other.pid()) + ".sock";
}

// A uid no account of this machine has, chosen afresh.
uid_t UnusedUid() {
  std::mt19937 random(std::random_device{}());
  for (;;) {
    const uid_t uid = 200000 + random() % 100000;
    if (!getpwuid(uid)) return uid;
  }
}

// In a child that runs as uid: 0 when it could connect to path, 1 when refused for want of permission, 2 else.
int ConnectAs(uid_t uid, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(3);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) _exit(0);
    _exit(errno == EACCES ? 1 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Case {
  const char* what;
  bool openToEveryAccount;
  mode_t mode;
  int anotherAccount;  // ConnectAs's answer
};

const Case kCases[] = {
    {"a server that opened its calls to all", true, 0666, 0},
    {"any other server", false, 0600, 1},
};

TEST(LocalServerSockets, OnlyAServerOpenToAllIsReachedByAnotherAccount) {
  ASSERT_TRUE(CvRpcLoaded());
  // A permissive umask must not open a socket, nor a strict one close the folders clients look in.
  for (const mode_t umaskValue : {mode_t{0}, mode_t{077}}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (umaskValue ? ", umask 077" : ", umask 0"));
      const mode_t previous = umask(umaskValue);
      CvTempStateRoot client;
      sample::OtherComputer other(sample::OtherComputer::Options{false, 0, {}, c.openToEveryAccount});
      umask(previous);
      ASSERT_TRUE(other.ok());
      struct stat info {};
      ASSERT_EQ(0, stat(LocalSocketOf(other).c_str(), &info));
      EXPECT_EQ(c.mode, info.st_mode & 0777);
      ASSERT_EQ(0, stat((other.root() + "/run/com").c_str(), &info));
      EXPECT_EQ(0755u, info.st_mode & 0777);
      if (geteuid() != 0) continue;  // acting as another account needs root
      // The root and run/ as an installation lays them out: passable by every account.
      ASSERT_EQ(0, chmod(other.root().c_str(), 0711));
      ASSERT_EQ(0, chmod((other.root() + "/run").c_str(), 0711));
      EXPECT_EQ(c.anotherAccount, ConnectAs(UnusedUid(), LocalSocketOf(other)));
    }
  }
  if (geteuid() != 0) GTEST_SKIP() << "another account's connections need root to test";
}

}  // namespace
