// The registry: a persistent, process-safe tree of keys and typed values behind the platform's registry calls.
//
// Contracts shared by every function here:
// - Results are LSTATUS Win32 codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key or value,
//   ERROR_INVALID_HANDLE for a closed or unknown handle, ERROR_KEY_DELETED for a handle whose key was deleted,
//   ERROR_ACCESS_DENIED for a write through a handle opened without write access or to a read-only hive,
//   ERROR_MORE_DATA when a buffer is too small). They do not set the thread's last error.
// - Names compare case-insensitively (ordinal, after upper-casing each UTF-16 unit) and keep the case they were
//   first written with. A path component is at most 255 characters; paths use "\" between components.
// - Every call is one SQLite transaction, so concurrent processes never lose each other's writes.
// - Roots: HKEY_LOCAL_MACHINE is <state root>/registry/machine.db; HKEY_CURRENT_USER is the hive of the user the
//   calling thread impersonates (Registry/CurrentUser.h), else the process user's,
//   <state root>/registry/users/<SID>.db (SID S-1-22-1-<uid>, S-1-5-18 for uid 0); HKEY_USERS\<SID> reaches the
//   same files. HKEY_CLASSES_ROOT is a view: HKCU\Software\Classes first, then HKLM\Software\Classes; writes go to
//   HKLM\Software\Classes unless RegOverridePredefKey redirected HKEY_CLASSES_ROOT. The state root is read on every
//   call, so predefined keys follow $CORVANA_ROOT; a handle stays bound to the hive it was opened in.
// - A machine hive the process may not write (root-owned file) opens read-only: write access is refused.
// - KEY_WOW64_32KEY/KEY_WOW64_64KEY are accepted and ignored (one view). REG_OPTION_VOLATILE keys are kept like
//   any other key.
//
// Seeded in a new machine hive (the machine facts that other areas read):
//   HKLM\SOFTWARE\Classes
//   HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application
//   HKLM\SYSTEM\CurrentControlSet\Control\ComputerName\ComputerName
//       "ComputerName" REG_SZ  NetBIOS name: first label of the host name, upper case, at most 15 characters
//       "Workgroup"    REG_SZ  "WORKGROUP" (the workgroup this computer belongs to)
//   HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters
//       "Hostname"     REG_SZ  first label of the host name, as the host spells it
//       "Domain"       REG_SZ  the rest of the host name after the first dot (empty when none)
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Predefined keys (the platform's values: 32-bit codes sign-extended to handle size; the zero-extended forms are
// accepted too).
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000)));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001)));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002)));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003)));

// Value types: a tag stored beside the bytes, which stay exactly as written.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_WOW64_RES = 0x0300;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Creation options.
constexpr DWORD REG_OPTION_RESERVED = 0;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_OPTION_CREATE_LINK = 2;
constexpr DWORD REG_OPTION_BACKUP_RESTORE = 4;
constexpr DWORD REG_OPTION_OPEN_LINK = 8;

// RegCreateKeyExW dispositions.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueW flags: the accepted types, and how strings come back.
constexpr DWORD RRF_RT_REG_NONE = 0x00000001;
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_REG_MULTI_SZ = 0x00000020;
constexpr DWORD RRF_RT_REG_QWORD = 0x00000040;
constexpr DWORD RRF_RT_DWORD = RRF_RT_REG_BINARY | RRF_RT_REG_DWORD;
constexpr DWORD RRF_RT_QWORD = RRF_RT_REG_BINARY | RRF_RT_REG_QWORD;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;
constexpr DWORD RRF_SUBKEY_WOW6464KEY = 0x00010000;
constexpr DWORD RRF_SUBKEY_WOW6432KEY = 0x00020000;
constexpr DWORD RRF_NOEXPAND = 0x10000000;
constexpr DWORD RRF_ZEROONFAILURE = 0x20000000;

extern "C" {

// Opens (or creates, with the missing keys between) hKey\lpSubKey. *lpdwDisposition, when given, is
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. The caller owns *phkResult (RegCloseKey); it is null on failure.
LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                        REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                        LPDWORD lpdwDisposition);
LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
// Opens an existing key; a null or empty lpSubKey opens hKey again with samDesired.
LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult);
// Closing a predefined key succeeds and does nothing.
LSTATUS RegCloseKey(HKEY hKey);

// Without lpData: *lpType and *lpcbData are set. With a buffer too small: ERROR_MORE_DATA with the needed size
// and the type. Strings come back exactly as stored (no terminator is added).
LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData);
// Stores cbData bytes under the type tag; a null or empty name is the key's unnamed (default) value.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                       DWORD cbData);
// Reads hKey\lpSubKey's value restricted to the RRF_RT_* types in dwFlags (else ERROR_UNSUPPORTED_TYPE).
// REG_EXPAND_SZ is expanded with the environment (unknown %names% stay as written) and reported as REG_SZ
// unless RRF_NOEXPAND; strings are returned terminated even when stored without a terminator.
LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData);
LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName);

// Deletes hKey\lpSubKey, which must have no subkeys (else ERROR_ACCESS_DENIED), with its values.
LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey);
LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM samDesired, DWORD Reserved);
// Deletes hKey\lpSubKey with everything below it; with a null lpSubKey, empties hKey but keeps it.
LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey);

// Subkeys in ascending order of their upper-cased names. *lpcchName is the buffer size in characters on entry
// and the name's length without terminator on success; it is left as it was on ERROR_MORE_DATA.
// ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                      LPWSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
// Values in the order they were first created (rewriting keeps the place). ERROR_MORE_DATA when the name or the
// data does not fit (*lpcbData then holds the needed size); ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
// Counts, longest subkey and value names (characters, no terminator), longest data (bytes), last write time.
LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         LPFILETIME lpftLastWriteTime);

// A null or empty name, or a name of this computer (with or without leading "\\"), gives a local handle for
// HKEY_LOCAL_MACHINE or HKEY_USERS (HKEY_CURRENT_USER/HKEY_CLASSES_ROOT: ERROR_INVALID_HANDLE); another
// computer ERROR_BAD_NETPATH until remote calls exist.
LSTATUS RegConnectRegistryW(LPCWSTR lpMachineName, HKEY hKey, PHKEY phkResult);
// Maps the predefined hKey to hNewHKey for this process (null restores it). The key is duplicated: the caller
// may close hNewHKey afterwards.
LSTATUS RegOverridePredefKey(HKEY hKey, HKEY hNewHKey);
// Every call already commits; this only validates the handle.
LSTATUS RegFlushKey(HKEY hKey);

}  // extern "C"

CV_END_EXPORTS
