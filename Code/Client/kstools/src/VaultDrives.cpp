// Drive letters of this computer mapped to vaults: a DOS device whose raw target lies in the vault file-system
// service's namespace. The device table belongs to this computer, so other computers are refused.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsVaultLocation.h>

#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Directory/Drives.h>

#include <cwctype>
#include <string>

namespace {

constexpr char16_t kVaultDevicePrefix[] = u"\\Device\\Ksfs\\Vault\\";
constexpr size_t kVaultDevicePrefixLength = 19;
constexpr DWORD kTargetChars = 4096;

BStr Owned(BSTR text) {
  BStr owned;
  owned.Attach(text);
  return owned;
}

bool IsOtherComputer(LPCWSTR computer) { return computer && *computer && !KsIsSameComputer(computer, nullptr); }

std::u16string DriveName(WCHAR letter) { return {static_cast<char16_t>(towupper(letter)), u':'}; }

// The letter's newest target; false with the query's error when it has none.
bool NewestTarget(WCHAR letter, std::u16string* target, DWORD* error) {
  std::u16string buffer(kTargetChars, u'\0');
  if (!QueryDosDeviceW(DriveName(letter).c_str(), buffer.data(), kTargetChars)) {
    *error = GetLastError();
    return false;
  }
  *target = buffer.c_str();
  return true;
}

bool IsVaultDevice(const std::u16string& target) {
  return target.size() >= kVaultDevicePrefixLength &&
         CvICompare(std::u16string_view(target).substr(0, kVaultDevicePrefixLength), kVaultDevicePrefix) == 0;
}

// Whether the vault device target names location, as written or in normal form.
bool IsDeviceOf(const std::u16string& target, LPCWSTR location) {
  if (!IsVaultDevice(target) || !location) return false;
  const std::u16string_view rest = std::u16string_view(target).substr(kVaultDevicePrefixLength);
  if (CvICompare(rest, location) == 0) return true;
  const BStr normal = Owned(KsNormalizeVaultLocation(location));
  return normal.Get() && CvICompare(rest, normal.View()) == 0;
}

}  // namespace

BSTR KsNormalizeVaultLocation(LPCWSTR location) {
  if (!location) return nullptr;
  BStr computer, dataStore, vault, area;
  int noMoment = 0;
  DATE moment = 0;
  BSTR normal = nullptr;
  if (!KsParseVaultLocation(location, &computer, &dataStore, &vault, &area, &noMoment, &moment) ||
      !KsFormatVaultLocation(&normal, computer, dataStore, vault, area, noMoment, moment)) {
    normal = SysAllocString(location);
  }
  return normal;
}

BSTR KsMakeVaultDevicePath(LPCWSTR location) {
  const BStr normal = Owned(KsNormalizeVaultLocation(location ? location : u""));
  if (!normal.Get()) return nullptr;
  const std::u16string path = kVaultDevicePrefix + std::u16string(normal.View());
  return SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
}

int KsGetDriveKind(LPCWSTR computer, WCHAR letter, LPCWSTR location) {
  if (IsOtherComputer(computer)) return KS_DRIVE_NONE;
  std::u16string target;
  DWORD error = 0;
  if (!NewestTarget(letter, &target, &error)) return KS_DRIVE_NONE;
  if (!IsVaultDevice(target)) {
    const std::u16string root = DriveName(letter) + u'\\';
    switch (GetDriveTypeW(root.c_str())) {
      case DRIVE_REMOTE:
        return KS_DRIVE_REMOTE;
      case DRIVE_CDROM:
        return KS_DRIVE_CDROM;
      default:
        return KS_DRIVE_OTHER;
    }
  }
  return location && IsDeviceOf(target, location) ? KS_DRIVE_THIS_VAULT : KS_DRIVE_OTHER_VAULT;
}

HRESULT KsConnectVaultDrive(LPCWSTR computer, WCHAR letter, LPCWSTR location, BOOL force) {
  if (!location) return E_INVALIDARG;
  if (IsOtherComputer(computer)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  const int kind = KsGetDriveKind(computer, letter, location);
  if (kind == KS_DRIVE_THIS_VAULT) return S_OK;
  if (!force && kind != KS_DRIVE_NONE) return E_ACCESSDENIED;
  const BStr device = Owned(KsMakeVaultDevicePath(location));
  if (!device.Get()) return E_OUTOFMEMORY;
  if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, DriveName(letter).c_str(), device)) return HRESULT_FROM_WIN32(GetLastError());
  return S_OK;
}

HRESULT KsDisconnectVaultDrive(LPCWSTR computer, WCHAR letter, LPCWSTR location, BOOL force) {
  if (!location && !force) return E_INVALIDARG;
  if (IsOtherComputer(computer)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
  std::u16string target;
  DWORD error = 0;
  if (!NewestTarget(letter, &target, &error)) return HRESULT_FROM_WIN32(error);
  if (!force && !IsDeviceOf(target, location)) return E_ACCESSDENIED;
  if (!DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH | DDD_EXACT_MATCH_ON_REMOVE,
                        DriveName(letter).c_str(), target.c_str())) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  return S_OK;
}
