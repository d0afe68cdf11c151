// RegisterWindowMessageW: a table file run/windowmessages (one UTF-8 name a line, id = 0xC000 + line) shared
// by every process of the state root, appended under an exclusive file lock. Names compare without case.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Sync/Message.h>

#include <cwctype>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr UINT kFirstId = 0xC000;
constexpr UINT kLastId = 0xFFFF;

std::u16string Fold(std::u16string text) {
  for (auto& c : text) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::vector<std::string> ReadLines(int fd) {
  std::string all;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

UINT FindOrAppend(int fd, const std::u16string& name) {
  std::vector<std::string> lines = ReadLines(fd);
  std::u16string folded = Fold(name);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Fold(Utf8ToWide(lines[i])) == folded) return kFirstId + static_cast<UINT>(i);
  }
  if (lines.size() > kLastId - kFirstId) return 0;
  std::string line = WideToUtf8(name) + "\n";
  lseek(fd, 0, SEEK_END);
  if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 0;
  return kFirstId + static_cast<UINT>(lines.size());
}

}  // namespace

extern "C" UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string text(name);
  if (text.find(u'\n') != std::u16string::npos) {  // would split the table's line
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir;
  if (DWORD status = CvStateDir("run", &dir); status != ERROR_SUCCESS) {
    SetLastError(status);
    return 0;
  }
  std::string path = dir + "/windowmessages";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  flock(fd, LOCK_EX);
  UINT id = CvLastErrorBoundary<UINT>(0, ERROR_NOT_ENOUGH_MEMORY, [&] { return FindOrAppend(fd, text); });
  flock(fd, LOCK_UN);
  close(fd);
  if (!id) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return id;
}
