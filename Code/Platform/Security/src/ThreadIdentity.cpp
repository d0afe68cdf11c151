#include "ThreadIdentity.h"

#include "TokenFactory.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace cvsec {

namespace {

// The raw calls change only the calling thread's credentials; the C library's wrappers of setgroups would
// change every thread of the process.
bool SetThreadGroups(const std::vector<gid_t>& groups) {
  return syscall(SYS_setgroups, groups.size(), groups.empty() ? nullptr : groups.data()) == 0;
}

std::vector<gid_t> ThreadGroups() {
  const long count = syscall(SYS_getgroups, 0, nullptr);
  std::vector<gid_t> groups(count > 0 ? count : 0);
  if (count > 0 && syscall(SYS_getgroups, groups.size(), groups.data()) < 0) groups.clear();
  return groups;
}

// setfsuid answers the previous value whatever happens; an invalid id changes nothing, so it reads the current.
uid_t CurrentFsuid() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }
gid_t CurrentFsgid() { return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))); }

// The process's file identity, taken when the library loads (before any thread impersonates): what every thread
// returns to.
struct ProcessFiles {
  uid_t uid = CurrentFsuid();
  gid_t gid = CurrentFsgid();
  std::vector<gid_t> groups = ThreadGroups();
};
const ProcessFiles g_processFiles;

struct ThreadState {
  std::shared_ptr<AccessToken> token;
  // A thread made by an impersonating thread starts with its creator's file identity: it is switched already.
  bool fileIdentitySwitched = geteuid() == 0 && CurrentFsuid() != g_processFiles.uid;

  ~ThreadState() { RestoreFileIdentity(); }

  DWORD SwitchFileIdentity(const UnixIdentity& id) {
    if (geteuid() != 0) return ERROR_SUCCESS;
    setfsuid(g_processFiles.uid);  // root first: changing groups needs the capabilities fsuid 0 keeps
    fileIdentitySwitched = true;
    if (!SetThreadGroups(id.groups)) {
      RestoreFileIdentity();
      return ERROR_ACCESS_DENIED;
    }
    setfsgid(id.gid);
    setfsuid(id.uid);
    if (CurrentFsuid() != id.uid || CurrentFsgid() != id.gid) {
      RestoreFileIdentity();
      return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
  }

  void RestoreFileIdentity() {
    if (!fileIdentitySwitched) return;
    setfsuid(g_processFiles.uid);
    setfsgid(g_processFiles.gid);
    SetThreadGroups(g_processFiles.groups);
    fileIdentitySwitched = false;
  }
};

thread_local ThreadState t_thread;

std::mutex g_processMutex;
std::shared_ptr<AccessToken> g_processToken;  // guarded by g_processMutex
std::string g_processTokenRoot;               // guarded by g_processMutex

}  // namespace

std::shared_ptr<AccessToken> ThreadImpersonation() { return t_thread.token; }

std::shared_ptr<AccessToken> EffectiveToken() {
  std::shared_ptr<AccessToken> token = t_thread.token;
  return token ? token : ProcessToken();
}

std::shared_ptr<AccessToken> ProcessToken() {
  std::string root;
  CvStateRoot(&root);  // an unusable root reads as "": the token then comes from the machine's accounts
  std::lock_guard<std::mutex> lock(g_processMutex);
  if (!g_processToken || g_processTokenRoot != root) {
    g_processToken = MakeProcessToken();
    g_processTokenRoot = root;
  }
  return g_processToken;
}

DWORD SetThreadImpersonation(std::shared_ptr<AccessToken> token) {
  if (!token) {
    t_thread.RestoreFileIdentity();
    t_thread.token.reset();
    return ERROR_SUCCESS;
  }
  if (token->Identity().unix) {
    if (DWORD error = t_thread.SwitchFileIdentity(*token->Identity().unix)) {
      t_thread.token.reset();
      return error;
    }
  } else {
    t_thread.RestoreFileIdentity();
  }
  t_thread.token = std::move(token);
  return ERROR_SUCCESS;
}

ProcessFileScope::ProcessFileScope() { t_thread.RestoreFileIdentity(); }

ProcessFileScope::~ProcessFileScope() {
  const std::shared_ptr<AccessToken>& token = t_thread.token;
  if (!token || !token->Identity().unix || t_thread.fileIdentitySwitched) return;
  if (t_thread.SwitchFileIdentity(*token->Identity().unix) != ERROR_SUCCESS) t_thread.token.reset();
}

}  // namespace cvsec
