// Enumeration and key information.
#include "KeyTable.h"
#include "KeyView.h"

#include <Base/Boundary.h>
#include <Registry/Registry.h>
#include <Registry/RemoteRegistryHooks.h>

#include <cstring>

namespace {

// Copies name with its terminator into a buffer of *cch characters; ERROR_MORE_DATA (and *cch unchanged) when it
// does not fit, else *cch = the length without terminator.
LONG CopyName(const std::u16string& name, LPWSTR buffer, LPDWORD cch) {
  if (!cch || !buffer) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = u'\0';
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The class string with the query rules: a buffer too small gives ERROR_MORE_DATA and the length needed
// (without terminator), as does a null buffer with a count.
LONG CopyClass(const std::u16string& cls, LPWSTR buffer, LPDWORD cch) {
  if (!cch) return ERROR_SUCCESS;
  DWORD given = *cch;
  *cch = static_cast<DWORD>(cls.size());
  if (!buffer) return ERROR_SUCCESS;
  if (cls.size() + 1 > given) return ERROR_MORE_DATA;
  std::memcpy(buffer, cls.data(), cls.size() * sizeof(char16_t));
  buffer[cls.size()] = u'\0';
  return ERROR_SUCCESS;
}

void ToFileTime(int64_t value, LPFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFF);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

}  // namespace

extern "C" LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD,
                                 LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
      if (lpcchClass) *lpcchClass = 0;  // classes of another computer's keys are not carried
      return remote->enumKey(hKey, dwIndex, lpName, lpcchName);
    }
    std::shared_ptr<const KeyView> view;
    if (LONG status = KeyTable::Instance().Resolve(hKey, &view); status != ERROR_SUCCESS) return status;
    HiveKeyEntry entry;
    std::u16string cls;
    if (LONG status = view->KeyAt(dwIndex, &entry, lpcchClass ? &cls : nullptr); status != ERROR_SUCCESS) {
      return status;
    }
    if (LONG status = CopyName(entry.name, lpName, lpcchName); status != ERROR_SUCCESS) return status;
    if (LONG status = CopyClass(cls, lpClass, lpcchClass); status != ERROR_SUCCESS) return status;
    ToFileTime(entry.mtime, lpftLastWriteTime);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

extern "C" LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                                 LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    if (lpData && !lpcbData) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (const CvRemoteRegistryHooks* remote = CvRemoteRegistryHooksFor(hKey)) {
      return remote->enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
    }
    std::shared_ptr<const KeyView> view;
    if (LONG status = KeyTable::Instance().Resolve(hKey, &view); status != ERROR_SUCCESS) return status;
    HiveValueEntry entry;
    if (LONG status = view->ValueAt(dwIndex, &entry); status != ERROR_SUCCESS) return status;
    LONG status = CopyName(entry.name, lpValueName, lpcchValueName);
    if (status == ERROR_INVALID_PARAMETER) return status;
    if (lpType) *lpType = entry.type;
    DWORD size = static_cast<DWORD>(entry.data.size());
    if (lpData && *lpcbData < size) {
      status = ERROR_MORE_DATA;
    } else if (lpData && status == ERROR_SUCCESS && size) {
      std::memcpy(lpData, entry.data.data(), size);
    }
    if (lpcbData) *lpcbData = size;
    return status;
  });
}

extern "C" LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                    LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                    LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                    LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime) {
  return CvErrorCodeBoundary(ERROR_REGISTRY_IO_FAILED, [&] {
    std::shared_ptr<const KeyView> view;
    if (LONG status = KeyTable::Instance().Resolve(hKey, &view); status != ERROR_SUCCESS) return status;
    KeyInfo info;
    if (LONG status = view->Info(&info); status != ERROR_SUCCESS) return status;
    LONG status = CopyClass(info.cls, lpClass, lpcchClass);
    if (lpcSubKeys) *lpcSubKeys = info.subKeys;
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = info.maxClassLen;
    if (lpcValues) *lpcValues = info.values;
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    ToFileTime(info.mtime, lpftLastWriteTime);
    return status;
  });
}
