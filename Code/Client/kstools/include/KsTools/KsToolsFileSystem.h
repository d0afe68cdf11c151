// The vault file-system service of a server computer: drive letters mapped to vaults (DOS devices in the service's
// namespace "\Device\Ksfs\Vault\"), and its configuration below the product key: the vault remembered per drive
// ("\File System\Connections"), its shares ("\File System\Shares", one binary share record per share), its share
// path ("OML\KSFSSharePath") and the import filters ("\File System\Parameters", NoImportFilters). A computer name
// that is null or empty is this computer. Win32 errors come back as HRESULTs of the Win32 facility.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <KsTools/KsToolsShares.h>
#include <Registry/Registry.h>

CV_BEGIN_EXPORTS

// Drive kinds (KsGetDriveKind).
constexpr int KS_DRIVE_NONE = 0;         // another computer, or a letter without device
constexpr int KS_DRIVE_REMOTE = 1;       // outside the vault namespace: a network drive
constexpr int KS_DRIVE_CDROM = 2;
constexpr int KS_DRIVE_OTHER = 3;
constexpr int KS_DRIVE_THIS_VAULT = 4;   // a vault device of the given location
constexpr int KS_DRIVE_OTHER_VAULT = 5;  // a vault device (of another location, or none was given)

// The text parsed and written again (KsParseVaultLocation, KsFormatVaultLocation); a text that does not parse is
// copied unchanged. Null for null. The caller frees it.
BSTR KsNormalizeVaultLocation(LPCWSTR location);
// "\Device\Ksfs\Vault\" and the normal form of location. The caller frees it.
BSTR KsMakeVaultDevicePath(LPCWSTR location);
// The kind of the drive letter (any case) on computer; location (optional) tells a drive of that vault from others.
int KsGetDriveKind(LPCWSTR computer, WCHAR letter, LPCWSTR location);
// Maps the letter to the vault: E_INVALIDARG without location; HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) for another
// computer; S_OK without change when it already is; unless force, E_ACCESSDENIED when the letter is in use.
HRESULT KsConnectVaultDrive(LPCWSTR computer, WCHAR letter, LPCWSTR location, BOOL force);
// Removes the letter's newest definition: E_INVALIDARG without location unless force; ERROR_NOT_SUPPORTED for
// another computer; the query's error when the letter has none; unless force, E_ACCESSDENIED when it is not a
// device of that vault (as written or in normal form, without case).
HRESULT KsDisconnectVaultDrive(LPCWSTR computer, WCHAR letter, LPCWSTR location, BOOL force);

// "\File System\Connections" read-only, or opened-or-created. *key is the caller's.
HRESULT KsOpenDriveConnectionsKey(LPCWSTR computer, BOOL readOnly, HKEY* key);
// The location remembered for the letter (value "X:", upper case); E_UNEXPECTED when it is not REG_SZ or its size
// is below 2 or odd. The caller frees *location.
HRESULT KsReadDriveConnection(HKEY key, WCHAR letter, BSTR* location);
HRESULT KsWriteDriveConnection(HKEY key, WCHAR letter, LPCWSTR location);
HRESULT KsDeleteDriveConnection(HKEY key, WCHAR letter);

// "\File System\Shares" read-only, or opened-or-created.
HRESULT KsOpenSharesKey(LPCWSTR computer, BOOL readOnly, HKEY* key);
// The name of the value at index (at most 260 characters); S_FALSE and null past the last. The caller frees it.
HRESULT KsEnumRegistryValueName(HKEY key, DWORD index, BSTR* name);
// The share record stored as shareName (the value's name becomes the share name; type, permissions 0, no
// password). E_UNEXPECTED when the value is not REG_BINARY, is shorter than 7 bytes or holds no record; a
// descriptor that fails its checks is left out.
HRESULT KsReadShareRecord(HKEY key, LPCWSTR shareName, KS_SHARE_INFO* record);
// Stores the record under its name (or previousName when it has none); E_INVALIDARG when that name or the path is
// empty. A share renamed (previousName differs without case) loses its old value only once the new one is
// written.
HRESULT KsWriteShareRecord(HKEY key, LPCWSTR previousName, const KS_SHARE_INFO* record);
HRESULT KsDeleteRegistryValue(HKEY key, LPCWSTR valueName);
// The default value of "OML\KSFSSharePath"; E_UNEXPECTED when it is absent or not REG_SZ.
HRESULT KsGetKsfsSharePath(LPCWSTR computer, BSTR* path);
// Writes it (null: an empty text).
HRESULT KsSetKsfsSharePath(LPCWSTR computer, LPCWSTR path);

// The import filters: pairs of NUL-terminated texts (a file-name mask, its description) and one more NUL, in a
// BSTR whose length counts them; S_FALSE and null when there is no list (no key or value, another type, an odd
// size).
HRESULT KsReadImportFilters(LPCWSTR computer, BSTR* list);
// Replaces every pair of that mask (exact case) by one new pair at the end; an empty description is stored as
// one blank. E_INVALIDARG for a null or empty mask.
HRESULT KsAddImportFilter(LPCWSTR computer, LPCWSTR mask, LPCWSTR description);
// Removes every pair of that mask (exact case); S_FALSE, nothing written, when there is no list.
HRESULT KsRemoveImportFilter(LPCWSTR computer, LPCWSTR mask);
// 0 when fileName matches mask (without case, with the extended patterns "!(...)", "@(...)", "*(...)", "+(...)",
// "?(...)"); non-zero when it does not or either is null.
int KsMatchFilterMask(LPCWSTR mask, LPCWSTR fileName);

CV_END_EXPORTS
