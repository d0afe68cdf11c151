#include "FindObject.h"

#include <Base/Utf.h>
#include <Files/Files.h>

#include <algorithm>
#include <cstring>

#include "FileInfoReader.h"

FindObject::FindObject(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)) {}

bool FindObject::Next(WIN32_FIND_DATAW* data) {
  std::lock_guard<std::mutex> guard(lock_);
  while (next_ < names_.size()) {
    const std::string& name = names_[next_++];
    FileInfo info;
    std::string path = folder_ == "/" ? "/" + name : folder_ + "/" + name;
    if (!FileInfoReader::FromPath(path, &info)) continue;  // gone since the search started, or a broken link
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = info.attributes;
    data->ftCreationTime = info.creation;
    data->ftLastAccessTime = info.lastAccess;
    data->ftLastWriteTime = info.lastWrite;
    data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(info.size);
    std::u16string wide = Utf8ToWide(name);
    size_t length = std::min<size_t>(wide.size(), MAX_PATH - 1);
    std::copy_n(wide.data(), length, data->cFileName);
    return true;
  }
  return false;
}
