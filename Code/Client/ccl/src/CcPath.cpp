#include <Ccl/CcPath.h>

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Files/Files.h>
#include <Modules/Modules.h>
#include <Sync/KernelObject.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Parts {
  CString drive, directory, name, extension;
};

// Splits with the platform's rules; every part empty when the path cannot be split.
Parts SplitPlain(const CString& path, bool withDrive) {
  size_t size = static_cast<size_t>(path.GetLength()) + 4;
  std::vector<char16_t> drive(size), directory(size), name(size), extension(size);
  Parts parts;
  if (_wsplitpath_s(path.GetString(), withDrive ? drive.data() : nullptr, withDrive ? size : 0, directory.data(),
                    size, name.data(), size, extension.data(), size) != 0) {
    return parts;
  }
  parts.drive = drive.data();
  parts.directory = directory.data();
  parts.name = name.data();
  parts.extension = extension.data();
  return parts;
}

std::u16string EnvironmentFolder(const char* variable, const char* homeRelative) {
  if (const char* value = std::getenv(variable); value && *value) return Utf8ToWide(value);
  const char* home = std::getenv("HOME");
  return home && *home ? Utf8ToWide(std::string(home) + homeRelative) : std::u16string();
}

// A shell folder's path with a "\" appended; empty for an unknown folder.
CString ShellFolder(int folder) {
  std::u16string path;
  switch (folder) {
    case CC_FOLDER_PERSONAL: path = EnvironmentFolder("XDG_DOCUMENTS_DIR", "/Documents"); break;
    case CC_FOLDER_APPDATA: path = EnvironmentFolder("XDG_CONFIG_HOME", "/.config"); break;
    case CC_FOLDER_LOCAL_APPDATA: path = EnvironmentFolder("XDG_DATA_HOME", "/.local/share"); break;
    default: break;
  }
  return path.empty() ? CString() : CString(path + u"\\");
}

HRESULT LastErrorResult() { return HRESULT_FROM_WIN32(GetLastError()); }

}  // namespace

CcPath::CcPath(const char16_t* path) : path_(path) {}

CcPath::CcPath(HMODULE module) {
  std::vector<char16_t> buffer(260);
  for (;;) {
    DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      path_ = CString(buffer.data(), static_cast<int>(length));
      return;
    }
    buffer.resize(buffer.size() + 260);
  }
}

void CcPath::SetPath(const char16_t* path) {
  path_ = path;
  info_ = {};
  prefix_ = 0;
  split_ = false;
}

void CcPath::Split() {
  if (split_) return;
  prefix_ = 0;
  drive_.Empty();
  CString rest = path_;
  if (rest.Left(8) == CString(u"\\\\?\\UNC\\")) {
    prefix_ = 0x3;
    rest = rest.Mid(8);
  } else if (rest.Left(4) == CString(u"\\\\?\\")) {
    prefix_ = 0x1;
    rest = rest.Mid(4);
  } else if (rest.Left(2) == CString(u"\\\\")) {
    prefix_ = 0x2;
    rest = rest.Mid(2);
  }
  bool unc = prefix_ & 0x2;
  if (unc) {
    int first = rest.FindOneOf(u"\\/");
    int second = first < 0 ? -1 : CString(rest.Mid(first + 1)).FindOneOf(u"\\/");
    int end = second < 0 ? rest.GetLength() : first + 1 + second;
    drive_ = CString(u"\\\\") + rest.Left(end);
    rest = rest.Mid(end);
  }
  Parts parts = SplitPlain(rest, !unc);
  if (!unc) drive_ = parts.drive;
  directory_ = parts.directory;
  name_ = parts.name;
  extension_ = parts.extension;
  split_ = true;
}

CString CcPath::GetParts(DWORD selection) {
  Split();
  CString out;
  if (selection & CC_PATH_DRIVE) out += drive_;
  if (selection & CC_PATH_DIRECTORY) out += directory_;
  if (selection & CC_PATH_NAME) out += name_;
  if (selection & CC_PATH_EXTENSION) out += extension_;
  return out;
}

const CString& CcPath::ReplaceParts(const char16_t* source, DWORD selection) {
  Split();
  bool isFolderId = reinterpret_cast<ULONG_PTR>(source) <= 0xFFFF;
  CString from = isFolderId ? ShellFolder(static_cast<int>(reinterpret_cast<ULONG_PTR>(source))) : CString(source);
  Parts parts = SplitPlain(from, true);
  if (selection & CC_PATH_DRIVE) drive_ = parts.drive;
  if (selection & CC_PATH_DIRECTORY) directory_ = parts.directory;
  if (selection & CC_PATH_NAME) name_ = parts.name;
  if (selection & CC_PATH_EXTENSION) extension_ = parts.extension;
  CString rebuilt;
  if ((prefix_ & 0x1) && !(selection & CC_PATH_DRIVE)) {
    rebuilt = u"\\\\?\\";
    rebuilt += (prefix_ & 0x2) ? CString(u"UNC\\") + drive_.Mid(2) : drive_;
  } else {
    rebuilt = drive_;
  }
  rebuilt += directory_ + name_ + extension_;
  SetPath(rebuilt);
  return path_;
}

bool CcPath::Exists() const { return GetFileAttributesW(path_) != INVALID_FILE_ATTRIBUTES; }

bool CcPath::Delete() {
  if (!DeleteFileW(path_)) return false;
  info_ = {};
  return true;
}

bool CcPath::GetFileInfo() {
  HANDLE file = CreateFileW(path_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CcFileInformation info{};
  LARGE_INTEGER size{};
  info.attributes = GetFileAttributesW(path_);
  bool read = GetFileSizeEx(file, &size) &&
              GetFileTime(file, &info.creationTime, &info.lastAccessTime, &info.lastWriteTime);
  CloseHandle(file);
  if (!read) return false;
  info.size = static_cast<ULONGLONG>(size.QuadPart);
  info_ = info;
  return true;
}

ULONGLONG CcPath::GetSize() { return GetFileInfo() ? info_.size : 0; }

DWORD CcClearReadOnly(const char16_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return attributes;
  return SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY) ? attributes : INVALID_FILE_ATTRIBUTES;
}

HRESULT CcDeleteDirectory(const char16_t* folder, DWORD flags) {
  CString base(folder);
  CcClearReadOnly(base);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(base + u"\\*.*", &entry);
  HRESULT result = S_OK;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      CString name(entry.cFileName);
      if (name == u"." || name == u"..") continue;
      CString path = base + u"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (flags & 0x1) result = CcDeleteDirectory(path, flags & ~0x10u);
      } else {
        CcClearReadOnly(path);
        if (!DeleteFileW(path)) result = LastErrorResult();
      }
    } while (SUCCEEDED(result) && FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (FAILED(result) || (flags & 0x10)) return result;
  if (!RemoveDirectoryW(base) && GetLastError() != ERROR_FILE_NOT_FOUND) return LastErrorResult();
  return S_OK;
}
