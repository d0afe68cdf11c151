#include "Endpoints.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders of sockets and records are readable by every local account, whatever the umask: clients of other
// accounts find a server through them, and each socket's own mode says who may connect.
std::string PublicStateDir(const char* relative) {
  std::string dir;
  if (CvStateDir(relative, &dir) != 0) return {};
  chmod(dir.c_str(), 0755);  // fails harmlessly on a folder another account made
  return dir;
}

std::string RecordPath(REFCLSID clsid) {
  const std::string dir = PublicStateDir("run/com/classes");
  if (dir.empty()) return {};
  return dir + "/" + WideToUtf8(CvGuidToString(clsid));
}

}  // namespace

std::string EndpointFolder() { return PublicStateDir("run/com"); }

std::string OwnSocketPath() { return EndpointFolder() + "/" + std::to_string(getpid()) + ".sock"; }

bool WriteClassRecord(REFCLSID clsid, const std::string& socketPath) {
  const std::string path = RecordPath(clsid);
  if (path.empty()) return false;
  const std::string temporary = path + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << getpid() << ' ' << socketPath << '\n';
    if (!out.flush()) return false;
  }
  // Clients of every local account read it, whatever the server's umask (a server keeps its own files private).
  chmod(temporary.c_str(), 0644);
  return std::rename(temporary.c_str(), path.c_str()) == 0;  // readers see the whole record or none
}

bool ReadClassRecord(REFCLSID clsid, ClassRecord* out) {
  std::ifstream in(RecordPath(clsid));
  ClassRecord record;
  if (!(in >> record.pid >> record.socketPath) || !ProcessAlive(record.pid)) return false;
  *out = record;
  return true;
}

bool ProcessAlive(pid_t pid) {
  if (pid <= 0 || (kill(pid, 0) != 0 && errno != EPERM)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}
