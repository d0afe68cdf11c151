// The native file calls of "ntdll.dll" that turn a folder into a mount point (a directory junction) and mark a
// file or folder for deletion. Only what mount points need is served: NtCreateFile opens or creates a folder,
// NtFsControlFile sets and reads its mount-point reparse data, NtSetInformationFile sets its disposition. The
// reparse data is validated and kept for the folder beside the drive table (in the registry under
// kCvMountPointTableKey, a binary value per folder, named by its resolved path); nothing is mounted, so the
// folder stays an ordinary folder for the path calls. Results are NT statuses. Found by name in "ntdll.dll" as
// well when a program links this library.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Security/Lsa.h>

CV_BEGIN_EXPORTS

inline constexpr char16_t kCvMountPointTableKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Mount Points";

struct UNICODE_STRING {
  USHORT Length;  // bytes, without a terminator
  USHORT MaximumLength;
  PWSTR Buffer;
};

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  UNICODE_STRING* ObjectName;
  ULONG Attributes;
  void* SecurityDescriptor;
  void* SecurityQualityOfService;
};

struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};

struct FILE_DISPOSITION_INFORMATION {
  BOOLEAN DeleteFile;
};

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
constexpr ULONG FILE_SUPERSEDE = 0, FILE_OPEN = 1, FILE_CREATE = 2, FILE_OPEN_IF = 3;
constexpr ULONG FILE_DIRECTORY_FILE = 0x1, FILE_SYNCHRONOUS_IO_NONALERT = 0x20, FILE_OPEN_FOR_BACKUP_INTENT = 0x4000,
                FILE_OPEN_REPARSE_POINT = 0x200000;
// IO_STATUS_BLOCK.Information of NtCreateFile.
constexpr ULONG_PTR FILE_OPENED = 1, FILE_CREATED = 2;
constexpr ULONG FSCTL_SET_REPARSE_POINT = 0x000900A4, FSCTL_GET_REPARSE_POINT = 0x000900A8;
constexpr ULONG IO_REPARSE_TAG_MOUNT_POINT = 0xA0000003;
constexpr ULONG FileDispositionInformation = 13;

constexpr NTSTATUS STATUS_NOT_IMPLEMENTED = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS STATUS_INVALID_DEVICE_REQUEST = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023);
constexpr NTSTATUS STATUS_OBJECT_NAME_INVALID = static_cast<NTSTATUS>(0xC0000033);
constexpr NTSTATUS STATUS_OBJECT_NAME_NOT_FOUND = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS STATUS_OBJECT_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS STATUS_OBJECT_PATH_NOT_FOUND = static_cast<NTSTATUS>(0xC000003A);
constexpr NTSTATUS STATUS_BAD_NETWORK_PATH = static_cast<NTSTATUS>(0xC00000BE);
constexpr NTSTATUS STATUS_NOT_SUPPORTED = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS STATUS_DIRECTORY_NOT_EMPTY = static_cast<NTSTATUS>(0xC0000101);
constexpr NTSTATUS STATUS_NOT_A_DIRECTORY = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS STATUS_NOT_A_REPARSE_POINT = static_cast<NTSTATUS>(0xC0000275);
constexpr NTSTATUS STATUS_IO_REPARSE_DATA_INVALID = static_cast<NTSTATUS>(0xC0000278);

extern "C" {
// Opens or creates the folder named "\??\<path>" ("\??\UNC\server\share\..." for a network path, which no share
// serves here: STATUS_BAD_NETWORK_PATH). Only folders: options must hold FILE_DIRECTORY_FILE, and an existing file
// gives STATUS_NOT_A_DIRECTORY. disposition FILE_OPEN, FILE_CREATE or FILE_OPEN_IF; status->Information tells
// FILE_OPENED from FILE_CREATED. The handle is closed with CloseHandle (or NtClose).
NTSTATUS NtCreateFile(HANDLE* handle, ULONG desiredAccess, OBJECT_ATTRIBUTES* attributes, IO_STATUS_BLOCK* status,
                      LARGE_INTEGER* allocationSize, ULONG fileAttributes, ULONG shareAccess, ULONG disposition,
                      ULONG options, void* extendedAttributes, ULONG extendedAttributesLength);
// FSCTL_SET_REPARSE_POINT: input is a mount-point reparse buffer (tag IO_REPARSE_TAG_MOUNT_POINT, data length
// + 8 == input length, substitute and print names inside the path buffer, the substitute name an NT path beginning
// with "\"); a buffer that breaks this gives STATUS_IO_REPARSE_DATA_INVALID, a folder that holds entries
// STATUS_DIRECTORY_NOT_EMPTY. FSCTL_GET_REPARSE_POINT: the stored buffer into output (STATUS_NOT_A_REPARSE_POINT,
// STATUS_BUFFER_TOO_SMALL). The call completes at once; event and APC are not used.
NTSTATUS NtFsControlFile(HANDLE handle, HANDLE event, void* apcRoutine, void* apcContext, IO_STATUS_BLOCK* status,
                         ULONG controlCode, void* input, ULONG inputLength, void* output, ULONG outputLength);
// FileDispositionInformation: with DeleteFile set, the folder (and its reparse data) goes when the last handle
// closes, if it is empty then.
NTSTATUS NtSetInformationFile(HANDLE handle, IO_STATUS_BLOCK* status, void* information, ULONG length,
                              ULONG informationClass);
NTSTATUS NtClose(HANDLE handle);
}

CV_END_EXPORTS
