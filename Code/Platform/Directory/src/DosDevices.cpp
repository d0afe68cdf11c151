// The drive calls over the drive table in the registry. Every change is one read and one write of the letter's
// value, so a definition is either there whole or not at all.
#include <Directory/Drives.h>

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <cwctype>
#include <string>
#include <vector>

namespace {

using Targets = std::vector<std::u16string>;

// "X:" for a drive name or a root "X:\"; empty for anything else.
std::u16string DriveName(LPCWSTR text, bool allowRoot) {
  if (!text) return {};
  const std::u16string_view view(text);
  const bool name = view.size() == 2 || (allowRoot && view.size() == 3 && (view[2] == u'\\' || view[2] == u'/'));
  if (!name || view[1] != u':') return {};
  const char16_t letter = static_cast<char16_t>(towupper(view[0]));
  if (letter < u'A' || letter > u'Z') return {};
  return std::u16string{letter, u':'};
}

// The letter's targets, newest first; an absent value is an empty list.
DWORD ReadTargets(const std::u16string& drive, Targets* targets) {
  targets->clear();
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCvDriveTableKey, 0, KEY_READ, &key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  DWORD type = 0;
  DWORD size = 0;
  status = RegQueryValueExW(key, drive.c_str(), nullptr, &type, nullptr, &size);
  std::u16string data(size / sizeof(char16_t), u'\0');
  if (status == ERROR_SUCCESS && size > 0) {
    status = RegQueryValueExW(key, drive.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  if (type != REG_SZ && type != REG_MULTI_SZ && type != REG_EXPAND_SZ) return ERROR_SUCCESS;
  for (size_t start = 0; start < data.size();) {
    const size_t end = std::min(data.find(u'\0', start), data.size());
    if (end == start) break;
    targets->push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Stores the list (an empty one deletes the value).
DWORD WriteTargets(const std::u16string& drive, const Targets& targets) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kCvDriveTableKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  if (targets.empty()) {
    status = RegDeleteValueW(key, drive.c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  } else {
    std::u16string data;
    for (const std::u16string& target : targets) data += target + u'\0';
    data += u'\0';
    status = RegSetValueExW(key, drive.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(char16_t)));
  }
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

bool IsRawDevice(const std::u16string& target) { return CvICompare(target.substr(0, 8), u"\\Device\\") == 0; }

DWORD Remove(Targets* targets, DWORD flags, LPCWSTR target) {
  for (auto it = targets->begin(); it != targets->end(); ++it) {
    const bool match = !target || ((flags & DDD_EXACT_MATCH_ON_REMOVE) ? *it == target : it->starts_with(target));
    if (match) {
      targets->erase(it);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace

extern "C" BOOL DefineDosDeviceW(DWORD flags, LPCWSTR deviceName, LPCWSTR target) {
  return CvBoolBoundary(ERROR_INVALID_PARAMETER, [&]() -> BOOL {
    const std::u16string drive = DriveName(deviceName, false);
    if (drive.empty() || (!(flags & DDD_REMOVE_DEFINITION) && (!target || !*target))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    Targets targets;
    DWORD status = ReadTargets(drive, &targets);
    if (status == ERROR_SUCCESS) {
      if (flags & DDD_REMOVE_DEFINITION) {
        status = Remove(&targets, flags, target);
      } else {
        targets.insert(targets.begin(), target);
      }
    }
    if (status == ERROR_SUCCESS) status = WriteTargets(drive, targets);
    if (status != ERROR_SUCCESS) SetLastError(status);
    return status == ERROR_SUCCESS;
  });
}

extern "C" DWORD QueryDosDeviceW(LPCWSTR deviceName, LPWSTR buffer, DWORD maxChars) {
  return CvLastErrorBoundary<DWORD>(0, ERROR_INVALID_PARAMETER, [&]() -> DWORD {
    const std::u16string drive = DriveName(deviceName, false);
    if (drive.empty()) {
      SetLastError(deviceName ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_PARAMETER);
      return 0;
    }
    Targets targets;
    if (DWORD status = ReadTargets(drive, &targets)) {
      SetLastError(status);
      return 0;
    }
    if (targets.empty() && drive == u"C:") targets.push_back(u"/");
    if (targets.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    std::u16string list;
    for (const std::u16string& target : targets) list += target + u'\0';
    list += u'\0';
    if (!buffer || list.size() > maxChars) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    list.copy(buffer, list.size());
    return static_cast<DWORD>(list.size());
  });
}

extern "C" DWORD GetLogicalDrives() {
  return CvLastErrorBoundary<DWORD>(0, ERROR_INVALID_PARAMETER, [&]() -> DWORD {
    DWORD drives = 1u << 2;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
      Targets targets;
      if (ReadTargets(std::u16string{letter, u':'}, &targets) == ERROR_SUCCESS && !targets.empty()) {
        drives |= 1u << (letter - u'A');
      }
    }
    return drives;
  });
}

extern "C" UINT GetDriveTypeW(LPCWSTR rootPath) {
  return CvLastErrorBoundary<UINT>(DRIVE_UNKNOWN, ERROR_INVALID_PARAMETER, [&]() -> UINT {
    const std::u16string drive = DriveName(rootPath, true);
    if (drive.empty()) return DRIVE_NO_ROOT_DIR;
    Targets targets;
    if (ReadTargets(drive, &targets) != ERROR_SUCCESS) return DRIVE_NO_ROOT_DIR;
    if (targets.empty()) return drive == u"C:" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
    return IsRawDevice(targets.front()) ? DRIVE_REMOTE : DRIVE_FIXED;
  });
}
