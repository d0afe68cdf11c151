// Version information functions: the file is read as data (no code of it runs) and its RT_VERSION
// resource copied out.
#include "ResourceDirectory.h"
#include "VersionBlock.h"

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>
#include <Resources/Version.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The version resource of file; false with the last error set.
bool ReadVersion(LPCWSTR file, std::vector<BYTE>& out) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    if (GetLastError() == ERROR_MOD_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  ResourceDirectory directory = ResourceDirectory::Of(module);
  const ResourceDirectory::Entry* entry =
      directory.FindDefault(ResourceDirectory::Key::From(RT_VERSION), ResourceDirectory::Key::From(MAKEINTRESOURCEW(1)));
  const BYTE* data = entry ? directory.Data(entry) : nullptr;
  if (data) out.assign(data, data + entry->size);
  FreeLibrary(module);
  if (!data) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return data != nullptr;
}

}  // namespace

extern "C" {

DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  return CvLastErrorBoundary<DWORD>(0, ERROR_INVALID_FUNCTION, [&]() -> DWORD {
    std::vector<BYTE> data;
    return ReadVersion(file, data) ? static_cast<DWORD>(data.size()) : 0;
  });
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    std::vector<BYTE> block;
    if (!ReadVersion(file, block)) return FALSE;
    memcpy(data, block.data(), std::min<SIZE_T>(size, block.size()));
    return TRUE;
  });
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The root node's own length bounds every read.
  WORD rootLength = 0;
  memcpy(&rootLength, block, sizeof rootLength);
  const void* value = nullptr;
  UINT valueLength = 0;
  return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
    if (!VersionBlock(static_cast<const BYTE*>(block), rootLength).Query(subBlock, &value, &valueLength)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    *buffer = const_cast<void*>(value);
    *length = valueLength;
    return TRUE;
  });
}

}  // extern "C"
