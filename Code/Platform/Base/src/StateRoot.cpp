#include <Base/StateRoot.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string CvStateRoot() {
  std::string root;
  if (const char* env = std::getenv("CORVANA_ROOT"); env && *env) {
    root = env;
  } else if (geteuid() == 0) {
    root = "/var/lib/corvana";
  } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg) {
    root = std::string(xdg) + "/corvana";
  } else {
    const char* home = std::getenv("HOME");
    root = std::string(home ? home : "/tmp") + "/.local/state/corvana";
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::error_code ec;
  fs::create_directories(root, ec);
  return root;
}

std::string CvStateDir(const std::string& relative) {
  std::string dir = CvStateRoot() + "/" + relative;
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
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
