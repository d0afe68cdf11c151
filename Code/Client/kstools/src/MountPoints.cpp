// Mount points through the native calls of "ntdll.dll", found by name at each call.
#include <KsTools/KsToolsMountPoints.h>

#include <Base/Errors.h>
#include <Directory/NativeFiles.h>
#include <Sync/KernelObject.h>
#include <Modules/Modules.h>

#include <cstring>
#include <string>

namespace {

constexpr ULONG kOpenAccess = 0x00110002;  // synchronise, delete, write data
constexpr ULONG kFolderAttributes = 0x410;  // directory, reparse point
constexpr ULONG kShareAll = 7;
constexpr ULONG kOpenOptions =
    FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_OPEN_REPARSE_POINT;

using CreateFileCall = NTSTATUS (*)(HANDLE*, ULONG, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG,
                                    ULONG, ULONG, ULONG, void*, ULONG);
using FsControlCall = NTSTATUS (*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, ULONG, void*, ULONG, void*, ULONG);
using SetInformationCall = NTSTATUS (*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);

template <typename Call>
Call Native(const char* name) {
  HMODULE ntdll = GetModuleHandleW(u"ntdll.dll");
  return ntdll ? reinterpret_cast<Call>(GetProcAddress(ntdll, name)) : nullptr;
}

const HRESULT kNoNativeCall = HRESULT_FROM_WIN32(ERROR_CALL_NOT_IMPLEMENTED);

// Native success is success; a failure keeps its status, marked as one (HRESULT_FROM_NT).
HRESULT FromNative(NTSTATUS status) { return status >= 0 ? S_OK : static_cast<HRESULT>(status | 0x10000000); }

void AppendWord(std::vector<BYTE>* buffer, USHORT value) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&value);
  buffer->insert(buffer->end(), bytes, bytes + sizeof value);
}

}  // namespace

std::u16string KsNativeFolderName(LPCWSTR folder) {
  const std::u16string_view text(folder ? folder : u"");
  if (text.starts_with(u"\\\\")) return u"\\??\\UNC\\" + std::u16string(text.substr(2));
  return u"\\??\\" + std::u16string(text);
}

std::vector<BYTE> KsMountPointBuffer(LPCWSTR target) {
  std::u16string substitute(target ? target : u"");
  if (substitute.empty() || substitute.back() != u'\\') substitute += u'\\';
  const auto substituteBytes = static_cast<USHORT>(substitute.size() * sizeof(char16_t));
  std::vector<BYTE> buffer;
  AppendWord(&buffer, static_cast<USHORT>(IO_REPARSE_TAG_MOUNT_POINT & 0xFFFF));
  AppendWord(&buffer, static_cast<USHORT>(IO_REPARSE_TAG_MOUNT_POINT >> 16));
  AppendWord(&buffer, static_cast<USHORT>(substituteBytes + 12));
  AppendWord(&buffer, 0);
  AppendWord(&buffer, 0);                                          // substitute name offset
  AppendWord(&buffer, substituteBytes);                            // substitute name length
  AppendWord(&buffer, static_cast<USHORT>(substituteBytes + 2));   // print name offset
  AppendWord(&buffer, 0);                                          // print name length
  for (char16_t c : substitute) AppendWord(&buffer, c);
  AppendWord(&buffer, 0);  // the substitute name's terminator
  AppendWord(&buffer, 0);  // the empty print name's terminator
  return buffer;
}

HRESULT KsOpenMountFolder(HANDLE* folder, LPCWSTR path, BOOL* created) {
  if (!folder || !path) return E_INVALIDARG;
  *folder = nullptr;
  if (created) *created = FALSE;
  const auto create = Native<CreateFileCall>("NtCreateFile");
  if (!create) return kNoNativeCall;
  std::u16string name = KsNativeFolderName(path);
  UNICODE_STRING nativeName{static_cast<USHORT>(name.size() * sizeof(char16_t)),
                            static_cast<USHORT>(name.size() * sizeof(char16_t)), name.data()};
  OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &nativeName, OBJ_CASE_INSENSITIVE, nullptr,
                               nullptr};
  IO_STATUS_BLOCK status{};
  const NTSTATUS result = create(folder, kOpenAccess, &attributes, &status, nullptr, kFolderAttributes, kShareAll,
                                 FILE_OPEN_IF, kOpenOptions, nullptr, 0);
  if (created) *created = result >= 0 && status.Information == FILE_CREATED;
  return FromNative(result);
}

HRESULT KsSetMountPointData(HANDLE folder, const std::vector<BYTE>& buffer) {
  const auto control = Native<FsControlCall>("NtFsControlFile");
  if (!control) return kNoNativeCall;
  IO_STATUS_BLOCK status{};
  std::vector<BYTE> input = buffer;
  return FromNative(control(folder, nullptr, nullptr, nullptr, &status, FSCTL_SET_REPARSE_POINT, input.data(),
                            static_cast<ULONG>(input.size()), nullptr, 0));
}

HRESULT KsDeleteOnClose(HANDLE folder) {
  const auto setInformation = Native<SetInformationCall>("NtSetInformationFile");
  if (!setInformation) return kNoNativeCall;
  IO_STATUS_BLOCK status{};
  FILE_DISPOSITION_INFORMATION disposition{1};
  return FromNative(setInformation(folder, &status, &disposition, sizeof disposition, FileDispositionInformation));
}

HRESULT KsCreateMountPoint(LPCWSTR folder, LPCWSTR target) {
  if (!folder || !*folder || !target || !*target) return E_INVALIDARG;
  HANDLE handle = nullptr;
  BOOL created = FALSE;
  HRESULT hr = KsOpenMountFolder(&handle, folder, &created);
  if (FAILED(hr)) return hr;
  hr = KsSetMountPointData(handle, KsMountPointBuffer(target));
  if (FAILED(hr) && created) KsDeleteOnClose(handle);
  CloseHandle(handle);
  return hr;
}
