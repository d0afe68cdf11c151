#include "WorkItemProcess.h"

#include <Scheduler/CommandLine.h>
#include <Scheduler/SchedulerCodes.h>

#include <Base/Utf.h>
#include <Files/Paths.h>
#include <Security/AccountDirectory.h>
#include <Security/Token.h>
#include <Sync/KernelObject.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct RunAs {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // the account's groups, looked up before fork (no name service in the child)
};

std::vector<gid_t> GroupsOf(const std::string& name, gid_t primary) {
  int count = 64;
  std::vector<gid_t> groups(count);
  if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) {
    groups.resize(count);
    if (getgrouplist(name.c_str(), primary, groups.data(), &count) < 0) return {primary};
  }
  groups.resize(count);
  return groups;
}

// "DOMAIN\user" or "user"; the domain is checked by the logon.
void SplitAccount(const std::u16string& account, std::u16string* domain, std::u16string* user) {
  const size_t slash = account.find(u'\\');
  *domain = slash == std::u16string::npos ? u"" : account.substr(0, slash);
  *user = slash == std::u16string::npos ? account : account.substr(slash + 1);
}

HRESULT CheckLogon(const CvWorkItem& item, RunAs* runAs) {
  if (!item.accountSet || item.account.empty()) return SCHED_E_ACCOUNT_INFORMATION_NOT_SET;
  std::u16string domain, user, password;
  SplitAccount(item.account, &domain, &user);
  HRESULT hr = CvUnprotectPassword(item.protectedPassword, &password);
  if (FAILED(hr)) return hr;
  HANDLE token = nullptr;
  const BOOL ok = LogonUserW(user.c_str(), domain.empty() ? nullptr : domain.c_str(), password.c_str(),
                             LOGON32_LOGON_BATCH, LOGON32_PROVIDER_DEFAULT, &token);
  std::fill(password.begin(), password.end(), u'\0');
  if (!ok) return HRESULT_FROM_WIN32(GetLastError());
  CloseHandle(token);
  const std::optional<cvsec::DirectoryUser> found = cvsec::FindDirectoryUser(user);
  if (!found) return HRESULT_FROM_WIN32(ERROR_NONE_MAPPED);
  if (found->uid == geteuid()) return S_OK;
  // Only a service running as root can act as another account.
  if (geteuid() != 0) return E_ACCESSDENIED;
  runAs->switchUser = true;
  runAs->uid = found->uid;
  runAs->gid = found->gid;
  runAs->groups = GroupsOf(WideToUtf8(user), found->gid);
  return S_OK;
}

bool IsExecutable(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A name without a folder is looked up in PATH; a path ("\" or drive letters too) through the drive table.
bool ProgramPath(const std::u16string& application, std::string* path) {
  if (application.find_first_of(u"/\\:") != std::u16string::npos) {
    return CvResolvePath(application.c_str(), path) == ERROR_SUCCESS && IsExecutable(*path);
  }
  const char* search = std::getenv("PATH");
  std::string folders = search ? search : "/usr/bin:/bin";
  const std::string name = WideToUtf8(application);
  for (size_t start = 0; start <= folders.size();) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && IsExecutable(candidate)) {
      *path = candidate;
      return true;
    }
    start = end + 1;
  }
  return false;
}

// In the child between fork and exec: only async-signal-safe calls. Reports errno on the pipe when exec fails.
[[noreturn]] void RunChild(const RunAs& runAs, const char* directory, const char* program, char** argv, int report) {
  setsid();
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) dup2(null, 0);
  // The program gets the standard three and nothing of the service's (its connection to the service manager,
  // the files and sockets of other runs): every other descriptor closes at exec, the report pipe with them.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  int error = 0;
  if (runAs.switchUser && (setgroups(runAs.groups.size(), runAs.groups.data()) != 0 || setgid(runAs.gid) != 0 ||
                           setuid(runAs.uid) != 0)) {
    error = EPERM;
  }
  if (error == 0 && directory[0] != '\0' && chdir(directory) != 0) error = errno;
  if (error == 0) {
    execve(program, argv, environ);
    error = errno;
  }
  (void)!write(report, &error, sizeof error);
  _exit(127);
}

HRESULT ExecFailure(int error) {
  if (error == EACCES || error == EPERM) return E_ACCESSDENIED;
  return HRESULT_FROM_WIN32(error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

}  // namespace

HRESULT StartWorkItemProcess(const CvWorkItem& item, pid_t* pid) {
  RunAs runAs;
  HRESULT hr = CheckLogon(item, &runAs);
  if (FAILED(hr)) return hr;
  std::string program, directory;
  if (item.application.empty() || !ProgramPath(item.application, &program)) {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  if (!item.workingDirectory.empty() && CvResolvePath(item.workingDirectory.c_str(), &directory) != ERROR_SUCCESS) {
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  std::vector<std::string> args{program};
  for (const std::u16string& arg : CvSplitCommandLine(item.parameters)) args.push_back(WideToUtf8(arg));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return E_OUTOFMEMORY;
  const pid_t child = fork();
  if (child == 0) RunChild(runAs, directory.c_str(), program.c_str(), argv.data(), report[1]);
  close(report[1]);
  int error = 0;
  const ssize_t n = child > 0 ? read(report[0], &error, sizeof error) : -1;
  close(report[0]);
  if (child < 0) return E_OUTOFMEMORY;
  if (n == sizeof error) {
    waitpid(child, nullptr, 0);
    return ExecFailure(error);
  }
  *pid = child;
  return S_OK;
}

DWORD WaitWorkItemProcess(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return static_cast<DWORD>(WEXITSTATUS(status));
}
