#include "ServiceProcess.h"

#include "ServiceProtocol.h"

#include <Base/CvCommandLine.h>
#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <Services/Services.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

constexpr char16_t kEventSource[] = u"Corvana Service Manager";
constexpr DWORD kEventCommandLineRefused = 1001;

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

// A command line that cannot be run without a shell: said on stderr (the journal) and in the event log, since
// the start fails and whoever registered the value has to mend it.
void ReportRefusal(const ServiceConfig& config, const std::string& refusal) {
  const std::string text = "The service " + WideToUtf8(config.name) +
                           " was not started: its command line (ImagePath) is refused: " + refusal +
                           ". Services are started without a shell, so a command line holds only words, quotes and "
                           "backslashes. The command line: " + WideToUtf8(config.imagePath);
  std::fprintf(stderr, "cvsvcmgr: %s\n", text.c_str());
  HANDLE source = RegisterEventSourceW(nullptr, kEventSource);
  if (!source) return;
  const std::u16string wide = Utf8ToWide(text);
  const char16_t* strings[] = {wide.c_str()};
  ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, kEventCommandLineRefused, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int controlFd, const Account& account, const char* file, char* const* argv,
                           char** envp) {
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
  if (*file) execve(file, argv, envp);
  _exit(127);
}

}  // namespace

DWORD ServiceProcess::Start(const ServiceConfig& config, ServiceProcess* process) {
  std::vector<std::string> words;
  std::string refusal;
  if (const DWORD error = CvCommandLine::Split(config.imagePath, &words, &refusal)) {
    ReportRefusal(config, refusal);
    return error;
  }
  Account account;
  const DWORD error = ResolveAccount(config.objectName, &account);
  if (error != ERROR_SUCCESS) return error;
  const std::string file = CvCommandLine::ProgramFile(words.front());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  const std::vector<std::string> environment = Environment(pair[1], account);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) RunChild(pair[1], account, file.c_str(), argv.data(), envp.data());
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
