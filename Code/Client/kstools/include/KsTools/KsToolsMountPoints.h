// Vault mount points: a folder of this computer turned into a mount point (a directory junction) whose target is
// a vault's device path of the file-system service ("\Device\Ksfs\Vault\" and the vault address, from
// KsMakeVaultDevicePath). The native calls are looked up by name in "ntdll.dll" at each call; a missing one gives
// HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED) (0x80070078). Native failure
// statuses come back as HRESULTs of their own (status | 0x10000000, as HRESULT_FROM_NT); native success is S_OK.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>
#include <vector>

CV_BEGIN_EXPORTS

// The native name a folder is opened under: "\??\" and the folder; for "\\server\share\..." "\??\UNC\" and the
// folder without its two leading backslashes.
std::u16string KsNativeFolderName(LPCWSTR folder);
// The mount-point reparse buffer for target (a final "\" is added when missing): tag 0xA0000003, data length =
// substitute length + 12, substitute name at offset 0 with its length in bytes, an empty print name after it and
// its terminator, each name followed by a 16-bit zero.
std::vector<BYTE> KsMountPointBuffer(LPCWSTR target);

// Opens the folder for reparse work, making it when it does not exist; *created tells which.
HRESULT KsOpenMountFolder(HANDLE* folder, LPCWSTR path, BOOL* created);
// Writes a reparse buffer to an open folder.
HRESULT KsSetMountPointData(HANDLE folder, const std::vector<BYTE>& buffer);
// Marks an open file or folder to be deleted when its last handle closes.
HRESULT KsDeleteOnClose(HANDLE folder);
// Turns folder (made when missing) into a mount point to target, an NT device path. E_INVALIDARG when either is
// missing or empty. A folder this call made is removed again when the mount point cannot be set; a folder that
// existed stays as it was.
HRESULT KsCreateMountPoint(LPCWSTR folder, LPCWSTR target);

CV_END_EXPORTS
