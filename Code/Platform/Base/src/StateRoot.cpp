#include <Base/StateRoot.h>

#include <Base/Errors.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Said once per process: the code alone ("The environment is incorrect.") does not name the variable.
void ReportEmptyRoot() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::fputs("corvana: CORVANA_ROOT is set but empty; set it to the state folder or unset it\n", stderr);
  });
}

// Who may reach what under the root. The root and the folders that clients of every local account need (the
// registry, whose machine hive they read to activate, and run/, where the servers' class records and sockets and
// the named objects are) are made 0711: anyone may pass, only the owner may list or write; an administrator may
// open them further (run/objects shared with other accounts), which is kept. Every other folder (data stores, the
// user database, keys, the event log, the counters under run/) is the owner's alone, 0700: one its owner made
// looser earlier is tightened. A folder is given its mode when it is made, whatever the umask.
constexpr mode_t kPassable = 0711;
constexpr mode_t kPrivate = 0700;

mode_t FolderMode(const std::string& relative) {
  if (relative == "run/counters" || relative.rfind("run/counters/", 0) == 0) return kPrivate;
  const std::string first = relative.substr(0, relative.find('/'));
  return first == "registry" || first == "run" ? kPassable : kPrivate;
}

// Makes folder when missing, with mode; else, for a private folder of the owner's, takes from its mode what the
// owner alone may not have. The folder is looked at before it is made: it nearly always exists (this runs for every
// activation and class lookup), and a failing mkdir takes the parent folder's lock, which every thread then waits for.
void Settle(const std::string& folder, mode_t mode) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    if (mkdir(folder.c_str(), kPrivate) == 0) {
      chmod(folder.c_str(), mode);
      return;
    }
    if (stat(folder.c_str(), &info) != 0) return;
  }
  if (mode != kPrivate) return;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return;
  const mode_t current = info.st_mode & 07777;
  if ((current & ~mode & 0777) != 0) chmod(folder.c_str(), current & mode);
}

std::string DefaultRoot() {
  if (geteuid() == 0) return "/var/lib/corvana";
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) return std::string(xdg) + "/corvana";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.local/state/corvana";
}

}  // namespace

DWORD CvStateRoot(std::string* root) {
  const char* env = std::getenv("CORVANA_ROOT");
  if (env && !*env) {
    ReportEmptyRoot();
    return ERROR_BAD_ENVIRONMENT;
  }
  std::string path = env ? std::string(env) : DefaultRoot();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  if (path.size() > 1) fs::create_directories(fs::path(path).parent_path(), ec);
  Settle(path, kPassable);
  *root = std::move(path);
  return ERROR_SUCCESS;
}

DWORD CvStateDir(const std::string& relative, std::string* dir) {
  std::string root;
  if (DWORD status = CvStateRoot(&root); status != ERROR_SUCCESS) return status;
  // Each folder on the way gets the mode of its place ("run" on the way to "run/counters" stays passable).
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    Settle(root + "/" + relative.substr(0, slash), FolderMode(relative.substr(0, slash)));
  }
  std::string path = root + "/" + relative;
  Settle(path, FolderMode(relative));
  *dir = std::move(path);
  return ERROR_SUCCESS;
}

CvTempStateRoot::CvTempStateRoot() {
  if (const char* env = std::getenv("CORVANA_ROOT")) {
    previous_ = env;
    hadPrevious_ = true;
  }
  std::string tmpl = (fs::temp_directory_path() / "corvana-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
  setenv("CORVANA_ROOT", path_.c_str(), 1);
}

CvTempStateRoot::~CvTempStateRoot() {
  if (hadPrevious_) {
    setenv("CORVANA_ROOT", previous_.c_str(), 1);
  } else {
    unsetenv("CORVANA_ROOT");
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}
