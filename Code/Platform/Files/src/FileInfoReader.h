// What the file calls report about a file: attributes, times and size, from Linux stat data.
#pragma once

#include <Base/Types.h>

#include <ctime>
#include <string>

struct FileInfo {
  DWORD attributes = 0;
  FILETIME creation{};
  FILETIME lastAccess{};
  FILETIME lastWrite{};
  ULONGLONG size = 0;  // 0 for folders
};

class FileInfoReader {
 public:
  // false with errno set when the file cannot be examined. Symbolic links are followed.
  static bool FromPath(const std::string& path, FileInfo* info);
  static bool FromDescriptor(int fd, FileInfo* info);
  static FILETIME ToFileTime(const timespec& time);
  static timespec ToTimespec(const FILETIME& time);
};
