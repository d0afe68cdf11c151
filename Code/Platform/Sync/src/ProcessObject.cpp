#include "ProcessObject.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>

#include <fstream>
#include <sstream>
#include <string>

namespace cvsync {

namespace {

// Field 22 (start time) of /proc/<pid>/stat, counted after the command name, which may hold spaces; nothing
// for a zombie.
std::optional<uint64_t> ReadStartTime(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X") return std::nullopt;
  std::string field;
  for (int i = 4; i < 22 && fields >> field; ++i) {
  }
  uint64_t start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

std::optional<uid_t> ReadEffectiveUid(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    uid_t real = 0, effective = 0;
    if (ids >> real >> effective) return effective;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ProcessFacts> ReadProcessFacts(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::optional<uint64_t> start = ReadStartTime(pid);
  const std::optional<uid_t> uid = ReadEffectiveUid(pid);
  if (!start || !uid) return std::nullopt;
  return ProcessFacts{*start, *uid};
}

}  // namespace cvsync

extern "C" HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId) {
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_INVALID_FUNCTION, [&]() -> HANDLE {
    const pid_t pid = static_cast<pid_t>(processId);
    const std::optional<cvsync::ProcessFacts> facts = cvsync::ReadProcessFacts(pid);
    if (!facts) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    DWORD access = desiredAccess;
    if (access & (MAXIMUM_ALLOWED | GENERIC_ALL)) access |= PROCESS_ALL_ACCESS;
    return CvInsertHandle(std::make_shared<cvsync::ProcessObject>(pid, *facts), access & PROCESS_ALL_ACCESS);
  });
}
