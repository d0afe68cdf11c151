#include "FileInfoReader.h"

#include <Files/Files.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int64_t kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 100-ns ticks since 1601

FILETIME FromTicks(int64_t ticks) {
  uint64_t value = ticks < 0 ? 0 : static_cast<uint64_t>(ticks);
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

FILETIME FromStatx(const statx_timestamp& t) {
  return FromTicks(kUnixEpochTicks + t.tv_sec * 10000000LL + t.tv_nsec / 100);
}

bool Fill(int dirFd, const char* path, int flags, FileInfo* info) {
  struct statx sx{};
  if (statx(dirFd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  bool folder = S_ISDIR(sx.stx_mode);
  DWORD attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (!(sx.stx_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  info->attributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  info->lastAccess = FromStatx(sx.stx_atime);
  info->lastWrite = FromStatx(sx.stx_mtime);
  info->creation = (sx.stx_mask & STATX_BTIME) ? FromStatx(sx.stx_btime) : info->lastWrite;
  info->size = folder ? 0 : sx.stx_size;
  return true;
}

}  // namespace

bool FileInfoReader::FromPath(const std::string& path, FileInfo* info) {
  return Fill(AT_FDCWD, path.c_str(), 0, info);
}

bool FileInfoReader::FromDescriptor(int fd, FileInfo* info) { return Fill(fd, "", AT_EMPTY_PATH, info); }

FILETIME FileInfoReader::ToFileTime(const timespec& time) {
  return FromTicks(kUnixEpochTicks + time.tv_sec * 10000000LL + time.tv_nsec / 100);
}

timespec FileInfoReader::ToTimespec(const FILETIME& time) {
  int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
                  kUnixEpochTicks;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}
