// The mount-point reparse data of folders, kept in the registry beside the drive table: one REG_BINARY value per
// folder, named by the folder's resolved path.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

namespace cvdir {

// ERROR_SUCCESS, or the registry's error.
DWORD StoreMountPoint(const std::string& folder, const std::vector<BYTE>& buffer);
// ERROR_FILE_NOT_FOUND when the folder has none.
DWORD ReadMountPoint(const std::string& folder, std::vector<BYTE>* buffer);
void ForgetMountPoint(const std::string& folder);
// Whether buffer is a mount-point reparse buffer whose substitute name is an NT path.
bool IsValidMountPointBuffer(const BYTE* buffer, size_t length);

}  // namespace cvdir
