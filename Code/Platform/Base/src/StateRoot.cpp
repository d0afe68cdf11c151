#include <Base/StateRoot.h>

#include <Base/Errors.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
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
  fs::create_directories(path, ec);
  *root = std::move(path);
  return ERROR_SUCCESS;
}

DWORD CvStateDir(const std::string& relative, std::string* dir) {
  std::string root;
  if (DWORD status = CvStateRoot(&root); status != ERROR_SUCCESS) return status;
  std::string path = root + "/" + relative;
  std::error_code ec;
  fs::create_directories(path, ec);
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
