// Access checks and privileges.
#pragma once

#include <Base/Export.h>

#include <Security/SecurityDescriptor.h>

CV_BEGIN_EXPORTS

constexpr DWORD ACCESS_SYSTEM_SECURITY = 0x01000000;

// Privilege names LookupPrivilegeValueW knows (the ones the server uses).
#define SE_SECURITY_NAME u"SeSecurityPrivilege"
#define SE_TAKE_OWNERSHIP_NAME u"SeTakeOwnershipPrivilege"
#define SE_BACKUP_NAME u"SeBackupPrivilege"
#define SE_RESTORE_NAME u"SeRestorePrivilege"
#define SE_CHANGE_NOTIFY_NAME u"SeChangeNotifyPrivilege"
#define SE_IMPERSONATE_NAME u"SeImpersonatePrivilege"

extern "C" {
// Evaluates sd's DACL for the impersonation token clientToken (a primary token: ERROR_NO_IMPERSONATION_TOKEN;
// an anonymous one ERROR_BAD_IMPERSONATION_LEVEL; TOKEN_QUERY needed). The descriptor must be valid and have an
// owner and a group (else ERROR_INVALID_SECURITY_DESCR).
// Generic bits of desired and of every ACE are mapped through mapping. No DACL grants everything asked (all of
// GenericAll with MAXIMUM_ALLOWED), an empty one nothing. ACEs apply to the token's user and enabled groups, in
// order; INHERIT_ONLY ones are skipped; the owner has READ_CONTROL and WRITE_DAC whatever the ACEs say. With
// MAXIMUM_ALLOWED every bit allowed before it is denied is granted (and the other desired bits must be among
// them); otherwise every desired bit must be allowed before any is denied.
// privilegeSet: *privilegeSetLength below 20 gives ERROR_INSUFFICIENT_BUFFER with 20; none are used.
// The call succeeds when it could evaluate: *accessStatus TRUE with *grantedAccess, or FALSE with last error
// ERROR_ACCESS_DENIED and *grantedAccess 0.
BOOL AccessCheck(PSECURITY_DESCRIPTOR sd, HANDLE clientToken, DWORD desiredAccess, GENERIC_MAPPING* mapping,
                 PRIVILEGE_SET* privilegeSet, LPDWORD privilegeSetLength, LPDWORD grantedAccess,
                 LPBOOL accessStatus);

// Whether sid is the user or one of the enabled groups of the impersonation token tokenHandle (a primary token:
// ERROR_NO_IMPERSONATION_TOKEN; TOKEN_QUERY needed), or with tokenHandle null of the calling thread's identity (its
// impersonation token, else the process's). An invalid sid or a null isMember: ERROR_INVALID_PARAMETER.
BOOL CheckTokenMembership(HANDLE tokenHandle, PSID sid, LPBOOL isMember);

// systemName: this computer only (another gives RPC_S_SERVER_UNAVAILABLE until remote calls exist). Unknown name:
// ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(LPCWSTR systemName, LPCWSTR name, PLUID luid);
// The privilege's name; size in characters (too small: ERROR_INSUFFICIENT_BUFFER, size needed with terminator).
BOOL LookupPrivilegeNameW(LPCWSTR systemName, PLUID luid, LPWSTR name, LPDWORD size);
// Enables or disables the privileges newState lists (SE_PRIVILEGE_REMOVED is not supported:
// ERROR_INVALID_PARAMETER), or all back to their defaults. Needs TOKEN_ADJUST_PRIVILEGES. Succeeds also when
// the token lacks some, with last error ERROR_NOT_ALL_ASSIGNED (else ERROR_SUCCESS). previousState (optional,
// bufferLength bytes) gets the former state of those changed; *returnLength its size.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState, DWORD bufferLength,
                           TOKEN_PRIVILEGES* previousState, LPDWORD returnLength);
// Whether the token holds the listed privileges enabled (all with PRIVILEGE_SET_ALL_NECESSARY, else any); marks
// the enabled ones SE_PRIVILEGE_USED_FOR_ACCESS. Needs TOKEN_QUERY.
BOOL PrivilegeCheck(HANDLE token, PRIVILEGE_SET* required, LPBOOL result);
// Enables or disables the token's groups that newState lists (a mandatory one: ERROR_CANT_DISABLE_MANDATORY),
// or all back to their defaults. Needs TOKEN_ADJUST_GROUPS. previousState is not filled (returnLength 0).
BOOL AdjustTokenGroups(HANDLE token, BOOL resetToDefault, TOKEN_GROUPS* newState, DWORD bufferLength,
                       TOKEN_GROUPS* previousState, LPDWORD returnLength);
}

CV_END_EXPORTS
