#include "recovery/KsRecoveryLogFile.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Files/Paths.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace edm {

const char KsRecoveryLogFile::kHeader[] =
    "@echo off\r\n\r\nif not (%1)==() set recoverdir=%1\r\nif (%recoverdir%)==() goto error_no_recoverdir\r\n\r\n";
const char KsRecoveryLogFile::kTrailer[] =
    "\r\ngoto end\r\n\r\n:error_no_recoverdir\r\necho No recover directory specified. Please set RECOVERDIR variable "
    "or pass as an argument.\r\necho Please do not use a directory name that includes space characters!\r\n\r\n:end"
    "\r\n";

namespace {

constexpr size_t kFlushSize = 64 * 1024;

HRESULT ErrnoResult(int err, const std::string& path) {
  return HRESULT_FROM_WIN32(CvErrnoToWin32(err, path, ERROR_ALREADY_EXISTS));
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The Linux path of name, a relative one taken inside folder.
DWORD ResolveIn(std::u16string_view folder, std::u16string_view name, std::string* path) {
  return CvResolvePath(KsRecoveryLogFile::InFolder(folder, name).c_str(), path);
}

// The real path of an existing folder (symbolic links followed), or the error.
HRESULT RealFolder(const std::string& path, std::string* real) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return ErrnoResult(errno, path);
  struct stat info {};
  if (stat(buffer, &info) != 0) return ErrnoResult(errno, buffer);
  if (!S_ISDIR(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_DIRECTORY);
  *real = buffer;
  return S_OK;
}

// The name with its extension (from the last '.' of the last component) replaced by extension.
std::string WithExtension(const std::string& path, const char* extension) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const size_t base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
  return path.substr(0, base) + extension;
}

}  // namespace

KsRecoveryLogFile::~KsRecoveryLogFile() { Discard(); }

HRESULT KsRecoveryLogFile::Place(std::u16string_view folder, const OLECHAR* name) {
  refusal_ = Refusal::kNone;
  const std::u16string_view given = name ? std::u16string_view(name) : std::u16string_view();
  if (given.empty() || IsSeparator(given.back())) return E_INVALIDARG;
  // The extension of the last component: the work and the previous log carry these two.
  size_t lastPart = given.find_last_of(u"\\/");
  lastPart = lastPart == std::u16string_view::npos ? 0 : lastPart + 1;
  const size_t dot = given.rfind(u'.');
  if (dot != std::u16string_view::npos && dot >= lastPart) {
    std::u16string extension;
    for (char16_t c : given.substr(dot)) extension += Lower(c);
    if (extension == u".new" || extension == u".old") return E_INVALIDARG;
  }
  if (folder.empty()) return Refuse(Refusal::kOutside);
  std::string folderPath;
  DWORD status = CvResolvePath(std::u16string(folder).c_str(), &folderPath);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  std::string logPath;
  if ((status = ResolveIn(folder, given, &logPath)) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // A place outside the folder is refused as outside, whatever keeps the caller from the folder.
  std::string folderReal;
  if (HRESULT hr = RealFolder(folderPath, &folderReal); FAILED(hr)) {
    return Inside(logPath, folderPath) ? Refuse(hr) : Refuse(Refusal::kOutside);
  }
  const size_t slash = logPath.rfind('/');
  const std::string leaf = logPath.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") return E_INVALIDARG;
  std::string parentReal;
  if (HRESULT hr = RealFolder(slash == 0 ? "/" : logPath.substr(0, slash), &parentReal); FAILED(hr)) {
    return Inside(logPath, folderPath) || Inside(logPath, folderReal) ? Refuse(hr) : Refuse(Refusal::kOutside);
  }
  if (!Inside(parentReal, folderReal)) return Refuse(Refusal::kOutside);
  target_ = (parentReal == "/" ? "" : parentReal) + "/" + leaf;
  work_ = WithExtension(target_, ".new");
  old_ = WithExtension(target_, ".old");
  return S_OK;
}

HRESULT KsRecoveryLogFile::Refuse(Refusal why) {
  refusal_ = why;
  return E_ACCESSDENIED;
}

HRESULT KsRecoveryLogFile::Refuse(HRESULT hr) {
  return hr == E_ACCESSDENIED ? Refuse(Refusal::kClosed) : hr;
}

// A name that starts at the file system's root or a drive names its own place; any other is inside the folder.
bool KsRecoveryLogFile::IsRooted(std::u16string_view name) {
  return (!name.empty() && IsSeparator(name[0])) || (name.size() >= 2 && name[1] == u':');
}

std::u16string KsRecoveryLogFile::InFolder(std::u16string_view folder, std::u16string_view name) {
  return IsRooted(name) ? std::u16string(name) : std::u16string(folder) + u"/" + std::u16string(name);
}

bool KsRecoveryLogFile::Inside(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder == "/" || path[folder.size()] == '/'));
}

bool KsRecoveryLogFile::NamesFileBelow(std::u16string_view folder, std::u16string_view below, const OLECHAR* name) {
  std::string belowPath, path;
  if (!name || CvResolvePath(std::u16string(below).c_str(), &belowPath) != ERROR_SUCCESS ||
      ResolveIn(folder, name, &path) != ERROR_SUCCESS) {
    return false;
  }
  return path != belowPath && Inside(path, belowPath);
}

HRESULT KsRecoveryLogFile::Begin() {
  if (target_.empty()) return E_UNEXPECTED;
  Discard();
  // Never through a link someone left in the folder: the work file is this log's own.
  unlink(work_.c_str());
  fd_ = open(work_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd_ < 0) return ErrnoResult(errno, work_);
  return Write(kHeader);
}

HRESULT KsRecoveryLogFile::WriteLine(std::u16string_view text) {
  if (fd_ < 0) return E_UNEXPECTED;
  pending_ += WideToUtf8(text);
  pending_ += "\r\n";
  return pending_.size() >= kFlushSize ? Flush() : S_OK;
}

HRESULT KsRecoveryLogFile::Write(std::string_view bytes) {
  pending_ += bytes;
  return Flush();
}

HRESULT KsRecoveryLogFile::Flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const HRESULT hr = n < 0 ? ErrnoResult(errno, work_) : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
      pending_.clear();
      return hr;
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
  return S_OK;
}

HRESULT KsRecoveryLogFile::Finish() {
  if (fd_ < 0) return E_UNEXPECTED;
  HRESULT hr = Write(kTrailer);
  if (SUCCEEDED(hr) && fsync(fd_) != 0) hr = ErrnoResult(errno, work_);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && SUCCEEDED(hr)) hr = ErrnoResult(errno, work_);
  if (FAILED(hr)) {
    unlink(work_.c_str());
    return hr;
  }
  unlink(old_.c_str());
  const bool hadLog = rename(target_.c_str(), old_.c_str()) == 0;
  if (!hadLog && errno != ENOENT) {
    hr = ErrnoResult(errno, target_);
    unlink(work_.c_str());
    return hr;
  }
  if (rename(work_.c_str(), target_.c_str()) != 0) {
    // The log is not in place: the earlier one goes back, and the caller hears of it.
    hr = ErrnoResult(errno, target_);
    if (hadLog) rename(old_.c_str(), target_.c_str());
    unlink(work_.c_str());
    return hr;
  }
  if (hadLog) unlink(old_.c_str());
  return S_OK;
}

void KsRecoveryLogFile::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  pending_.clear();
  unlink(work_.c_str());
}

}  // namespace edm
