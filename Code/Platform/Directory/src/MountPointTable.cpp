#include "MountPointTable.h"

#include <Directory/NativeFiles.h>

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <cstring>

namespace cvdir {

namespace {

USHORT Word(const BYTE* buffer, size_t offset) {
  USHORT value = 0;
  std::memcpy(&value, buffer + offset, sizeof value);
  return value;
}

}  // namespace

DWORD StoreMountPoint(const std::string& folder, const std::vector<BYTE>& buffer) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCvMountPointTableKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  status = RegSetValueExW(key, Utf8ToWide(folder).c_str(), 0, REG_BINARY, buffer.data(),
                          static_cast<DWORD>(buffer.size()));
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

DWORD ReadMountPoint(const std::string& folder, std::vector<BYTE>* buffer) {
  buffer->clear();
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCvMountPointTableKey, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  const std::u16string name = Utf8ToWide(folder);
  DWORD type = 0;
  DWORD size = 0;
  status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    buffer->resize(size);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer->data(), &size);
    buffer->resize(size);
  }
  RegCloseKey(key);
  if (status == ERROR_SUCCESS && type != REG_BINARY) status = ERROR_FILE_NOT_FOUND;
  return static_cast<DWORD>(status);
}

void ForgetMountPoint(const std::string& folder) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCvMountPointTableKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, Utf8ToWide(folder).c_str());
  RegCloseKey(key);
}

bool IsValidMountPointBuffer(const BYTE* buffer, size_t length) {
  constexpr size_t kHeader = 8;       // tag, data length, reserved
  constexpr size_t kNameFields = 8;   // substitute offset and length, print offset and length
  if (!buffer || length < kHeader + kNameFields) return false;
  ULONG tag = 0;
  std::memcpy(&tag, buffer, sizeof tag);
  if (tag != IO_REPARSE_TAG_MOUNT_POINT || Word(buffer, 4) + kHeader != length) return false;
  const size_t pathLength = length - kHeader - kNameFields;
  const size_t substituteOffset = Word(buffer, 8), substituteLength = Word(buffer, 10);
  const size_t printOffset = Word(buffer, 12), printLength = Word(buffer, 14);
  if (substituteOffset % 2 || substituteLength % 2 || printOffset % 2 || printLength % 2) return false;
  if (substituteOffset + substituteLength > pathLength || printOffset + printLength > pathLength) return false;
  if (substituteLength < 2) return false;
  return Word(buffer, kHeader + kNameFields + substituteOffset) == u'\\';
}

}  // namespace cvdir
