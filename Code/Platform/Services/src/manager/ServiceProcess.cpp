#include "ServiceProcess.h"

#include "ServiceProtocol.h"

#include <Services/Services.h>
#include <Base/Utf.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Account {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string home;
};

// "LocalSystem" and an empty name are the manager's own account; "<domain>\<name>" is the Unix account <name>.
DWORD ResolveAccount(const std::u16string& objectName, Account* account) {
  std::string name = WideToUtf8(objectName);
  const size_t slash = name.rfind('\\');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "LocalSystem") return ERROR_SUCCESS;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return ERROR_INVALID_SERVICE_ACCOUNT;
  }
  if (found->pw_uid == geteuid()) return ERROR_SUCCESS;
  if (geteuid() != 0) return ERROR_SERVICE_LOGON_FAILED;
  account->switchUser = true;
  account->uid = found->pw_uid;
  account->gid = found->pw_gid;
  account->name = name;
  account->home = found->pw_dir;
  return ERROR_SUCCESS;
}

std::vector<std::string> Environment(int controlFd, const Account& account) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // The manager's own systemd socket is not the service's: its readiness goes to the manager.
    if (text.rfind(kControlVariable, 0) == 0 || text.rfind("NOTIFY_SOCKET=", 0) == 0) continue;
    if (account.switchUser && (text.rfind("HOME=", 0) == 0 || text.rfind("USER=", 0) == 0 ||
                               text.rfind("LOGNAME=", 0) == 0)) {
      continue;
    }
    entries.push_back(text);
  }
  entries.push_back(std::string(kControlVariable) + "=" + std::to_string(controlFd));
  if (account.switchUser) {
    entries.push_back("HOME=" + account.home);
    entries.push_back("USER=" + account.name);
    entries.push_back("LOGNAME=" + account.name);
  }
  return entries;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int controlFd, const Account& account, const char* command, char** envp) {
  setsid();
  fcntl(controlFd, F_SETFD, 0);
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  if (account.switchUser) {
    if (setgid(account.gid) != 0 || initgroups(account.name.c_str(), account.gid) != 0 ||
        setuid(account.uid) != 0) {
      _exit(126);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const char* argv[] = {"sh", "-c", command, nullptr};
  execve("/bin/sh", const_cast<char**>(argv), envp);
  _exit(127);
}

}  // namespace

DWORD ServiceProcess::Start(const ServiceConfig& config, ServiceProcess* process) {
  Account account;
  const DWORD error = ResolveAccount(config.objectName, &account);
  if (error != ERROR_SUCCESS) return error;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  const std::vector<std::string> environment = Environment(pair[1], account);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string command = "exec " + WideToUtf8(config.imagePath);
  const pid_t pid = fork();
  if (pid == 0) RunChild(pair[1], account, command.c_str(), envp.data());
  close(pair[1]);
  if (pid < 0) {
    close(pair[0]);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  process->pid = pid;
  process->controlFd = pair[0];
  return ERROR_SUCCESS;
}

bool ServiceProcess::HasEnded(pid_t pid) {
  siginfo_t info{};
  // Reaped already (by its reader, which has yet to clear the entry) counts as ended too.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  if (info.si_pid == pid) return true;
  // Its main thread ended while others are still ending (killed): it is not waitable yet, but it has ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

void ServiceProcess::Kill(pid_t pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}
