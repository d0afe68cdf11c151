// The native calls for mount points over the platform's paths and the mount-point table.
#include <Directory/NativeFiles.h>

#include "MountFolder.h"
#include "MountPointTable.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Files/Paths.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr NTSTATUS kStatusInternalError = static_cast<NTSTATUS>(0xC00000E5);

// A native call's body: an exception becomes a failure status, not an escape from the call.
template <typename Body>
NTSTATUS NativeBoundary(Body&& body) {
  return CvComBoundary(std::forward<Body>(body), kStatusInternalError, STATUS_NO_MEMORY);
}

std::shared_ptr<MountFolder> Folder(HANDLE handle) {
  return std::dynamic_pointer_cast<MountFolder>(CvReferenceAnyHandle(handle, 0));
}

NTSTATUS FromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return STATUS_OBJECT_NAME_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND: return STATUS_OBJECT_PATH_NOT_FOUND;
    case ERROR_BAD_NETPATH: return STATUS_BAD_NETWORK_PATH;
    case ERROR_INVALID_NAME: return STATUS_OBJECT_NAME_INVALID;
    case ERROR_ACCESS_DENIED: return STATUS_ACCESS_DENIED;
    default: return STATUS_INVALID_PARAMETER;
  }
}

// The platform path of a native name: "\??\X:\..." as "X:\...", "\??\UNC\server\share" as "\\server\share".
bool PlatformPath(const UNICODE_STRING* name, std::u16string* path) {
  if (!name || !name->Buffer || name->Length % 2) return false;
  const std::u16string_view text(name->Buffer, name->Length / 2);
  constexpr std::u16string_view kPrefix = u"\\??\\", kUnc = u"\\??\\UNC\\";
  if (text.starts_with(kUnc)) {
    *path = u"\\\\" + std::u16string(text.substr(kUnc.size()));
    return true;
  }
  if (!text.starts_with(kPrefix)) return false;
  *path = std::u16string(text.substr(kPrefix.size()));
  return !path->empty();
}

bool IsEmptyFolder(const std::string& path) {
  DIR* folder = opendir(path.c_str());
  if (!folder) return false;
  bool empty = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(folder);
  return empty;
}

NTSTATUS Complete(IO_STATUS_BLOCK* status, NTSTATUS result, ULONG_PTR information) {
  if (status) {
    status->Status = result;
    status->Information = information;
  }
  return result;
}

NTSTATUS SetReparsePoint(const MountFolder& folder, const void* input, ULONG length) {
  const auto* bytes = static_cast<const BYTE*>(input);
  if (!cvdir::IsValidMountPointBuffer(bytes, length)) return STATUS_IO_REPARSE_DATA_INVALID;
  if (!IsEmptyFolder(folder.path())) return STATUS_DIRECTORY_NOT_EMPTY;
  const DWORD error = cvdir::StoreMountPoint(folder.path(), std::vector<BYTE>(bytes, bytes + length));
  return error == ERROR_SUCCESS ? 0 : FromWin32(error);
}

NTSTATUS GetReparsePoint(const MountFolder& folder, void* output, ULONG length, ULONG_PTR* written) {
  std::vector<BYTE> buffer;
  if (cvdir::ReadMountPoint(folder.path(), &buffer) != ERROR_SUCCESS) return STATUS_NOT_A_REPARSE_POINT;
  if (!output || length < buffer.size()) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(output, buffer.data(), buffer.size());
  *written = buffer.size();
  return 0;
}

}  // namespace

extern "C" NTSTATUS NtCreateFile(HANDLE* handle, ULONG, OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* status,
                                 LARGE_INTEGER*, ULONG, ULONG, ULONG disposition, ULONG options, void*, ULONG) {
  return NativeBoundary([&]() -> NTSTATUS {
    if (!handle || !attributes) return STATUS_INVALID_PARAMETER;
    *handle = nullptr;
    if (!(options & FILE_DIRECTORY_FILE)) return STATUS_NOT_SUPPORTED;
    if (disposition != FILE_OPEN && disposition != FILE_CREATE && disposition != FILE_OPEN_IF)
      return STATUS_INVALID_PARAMETER;
    std::u16string platformPath;
    if (!PlatformPath(attributes->ObjectName, &platformPath)) return STATUS_OBJECT_NAME_INVALID;
    std::string path;
    if (const DWORD error = CvResolvePath(platformPath.c_str(), &path)) return FromWin32(error);
    struct stat info {};
    ULONG_PTR information = FILE_OPENED;
    if (stat(path.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return STATUS_NOT_A_DIRECTORY;
      if (disposition == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
    } else {
      if (disposition == FILE_OPEN) return STATUS_OBJECT_NAME_NOT_FOUND;
      if (mkdir(path.c_str(), 0777) != 0) return FromWin32(CvErrnoToWin32(errno, path, ERROR_ALREADY_EXISTS));
      information = FILE_CREATED;
    }
    HANDLE opened = CvInsertHandle(std::make_shared<MountFolder>(path), 0);
    if (!opened) return STATUS_NO_MEMORY;
    *handle = opened;
    return Complete(status, 0, information);
  });
}

extern "C" NTSTATUS NtFsControlFile(HANDLE handle, HANDLE, void*, void*, IO_STATUS_BLOCK* status, ULONG controlCode,
                                    void* input, ULONG inputLength, void* output, ULONG outputLength) {
  return NativeBoundary([&]() -> NTSTATUS {
    const std::shared_ptr<MountFolder> folder = Folder(handle);
    if (!folder) return STATUS_INVALID_HANDLE;
    ULONG_PTR written = 0;
    NTSTATUS result = STATUS_INVALID_DEVICE_REQUEST;
    if (controlCode == FSCTL_SET_REPARSE_POINT) result = SetReparsePoint(*folder, input, inputLength);
    if (controlCode == FSCTL_GET_REPARSE_POINT) result = GetReparsePoint(*folder, output, outputLength, &written);
    return Complete(status, result, written);
  });
}

extern "C" NTSTATUS NtSetInformationFile(HANDLE handle, IO_STATUS_BLOCK* status, void* information, ULONG length,
                                         ULONG informationClass) {
  return NativeBoundary([&]() -> NTSTATUS {
    const std::shared_ptr<MountFolder> folder = Folder(handle);
    if (!folder) return STATUS_INVALID_HANDLE;
    if (informationClass != FileDispositionInformation) return STATUS_INVALID_INFO_CLASS;
    if (!information || length < sizeof(FILE_DISPOSITION_INFORMATION)) return STATUS_INVALID_PARAMETER;
    folder->SetDeleteOnClose(static_cast<const FILE_DISPOSITION_INFORMATION*>(information)->DeleteFile != 0);
    return Complete(status, 0, 0);
  });
}

extern "C" NTSTATUS NtClose(HANDLE handle) { return CloseHandle(handle) ? 0 : STATUS_INVALID_HANDLE; }
