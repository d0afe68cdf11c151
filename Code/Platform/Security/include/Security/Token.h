// Access tokens and impersonation.
//
// A token names a user, its groups with their attributes, an owner and a primary group for new objects, its
// privileges, its type (primary or impersonation) and, for an impersonation token, its level. Tokens live in the
// process's handle table (type Token): CloseHandle releases them.
//
// The process token is the process's Unix identity: uid 0 is SYSTEM (an administrator), another uid its account.
// A thread impersonates by getting a token of its own (ImpersonateSelf, ImpersonateLoggedOnUser, SetThreadToken);
// until RevertToSelf that token is the thread's identity for access checks, token queries and GetUserNameExW. In a
// root process, file calls made meanwhile run with the token's Unix uid and gids (the thread's own file identity);
// the process's file identity comes back on revert, and at the latest when the thread ends.
#pragma once

#include <Base/Export.h>

#include <Security/Sid.h>

#include <sys/types.h>

CV_BEGIN_EXPORTS

using ACCESS_MASK = DWORD;

enum TOKEN_TYPE { TokenPrimary = 1, TokenImpersonation };

enum SECURITY_IMPERSONATION_LEVEL {
  SecurityAnonymous,
  SecurityIdentification,
  SecurityImpersonation,
  SecurityDelegation,
};

enum TOKEN_INFORMATION_CLASS {
  TokenUser = 1,
  TokenGroups,
  TokenPrivileges,
  TokenOwner,
  TokenPrimaryGroup,
  TokenDefaultDacl,
  TokenSource,
  TokenType,
  TokenImpersonationLevel,
  TokenStatistics,
};

enum EXTENDED_NAME_FORMAT {
  NameUnknown = 0,
  NameFullyQualifiedDN = 1,
  NameSamCompatible = 2,
  NameDisplay = 3,
  NameUniqueId = 6,
  NameCanonical = 7,
  NameUserPrincipal = 8,
};

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];
};
struct TOKEN_OWNER {
  PSID Owner;
};
struct TOKEN_PRIMARY_GROUP {
  PSID PrimaryGroup;
};
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
using PLUID = LUID*;
#pragma pack(push, 4)
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
#pragma pack(pop)
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;
struct PRIVILEGE_SET {
  DWORD PrivilegeCount;
  DWORD Control;
  LUID_AND_ATTRIBUTES Privilege[1];
};
using PPRIVILEGE_SET = PRIVILEGE_SET*;

// Group attributes.
constexpr DWORD SE_GROUP_MANDATORY = 0x1;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x2;
constexpr DWORD SE_GROUP_ENABLED = 0x4;
constexpr DWORD SE_GROUP_OWNER = 0x8;
// Privilege attributes.
constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x1;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x2;
constexpr DWORD SE_PRIVILEGE_REMOVED = 0x4;
constexpr DWORD SE_PRIVILEGE_USED_FOR_ACCESS = 0x80000000;
constexpr DWORD PRIVILEGE_SET_ALL_NECESSARY = 1;

// Token access rights.
constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x1;
constexpr DWORD TOKEN_DUPLICATE = 0x2;
constexpr DWORD TOKEN_IMPERSONATE = 0x4;
constexpr DWORD TOKEN_QUERY = 0x8;
constexpr DWORD TOKEN_QUERY_SOURCE = 0x10;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x20;
constexpr DWORD TOKEN_ADJUST_GROUPS = 0x40;
constexpr DWORD TOKEN_ADJUST_DEFAULT = 0x80;
constexpr DWORD TOKEN_ADJUST_SESSIONID = 0x100;
constexpr DWORD TOKEN_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | 0x1FF;
constexpr DWORD TOKEN_READ = STANDARD_RIGHTS_READ | TOKEN_QUERY;

// Logon types and provider of LogonUserW.
constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
constexpr DWORD LOGON32_LOGON_NETWORK = 3;
constexpr DWORD LOGON32_LOGON_BATCH = 4;
constexpr DWORD LOGON32_LOGON_SERVICE = 5;
constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;

extern "C" {
// ERROR_INVALID_HANDLE unless process is GetCurrentProcess(). The new handle has desiredAccess (generic bits
// mapped; MAXIMUM_ALLOWED gives TOKEN_ALL_ACCESS).
BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// The calling thread's impersonation token (thread must be GetCurrentThread()); ERROR_NO_TOKEN when the thread
// does not impersonate. openAsSelf is accepted and changes nothing here.
BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token);
// The layouts: TokenUser a TOKEN_USER followed by the SID; TokenGroups a TOKEN_GROUPS, its entries, then the SIDs;
// TokenOwner/TokenPrimaryGroup the pointer then the SID; TokenPrivileges a TOKEN_PRIVILEGES; TokenType and
// TokenImpersonationLevel a DWORD (the level only for impersonation tokens, else ERROR_INVALID_PARAMETER).
// *returnLength is always the size needed; a smaller buffer gives ERROR_INSUFFICIENT_BUFFER. Needs TOKEN_QUERY.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, PVOID info, DWORD infoLength,
                         PDWORD returnLength);
// A new token with the same identity: DuplicateToken always makes an impersonation token of the given level.
// Needs TOKEN_DUPLICATE on the source.
BOOL DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, HANDLE* duplicate);
BOOL DuplicateTokenEx(HANDLE existing, DWORD desiredAccess, void* attributes, SECURITY_IMPERSONATION_LEVEL level,
                      TOKEN_TYPE type, HANDLE* duplicate);
// The calling thread impersonates a copy of the process token at the given level.
BOOL ImpersonateSelf(SECURITY_IMPERSONATION_LEVEL level);
// The calling thread impersonates token (primary or impersonation; TOKEN_QUERY | TOKEN_DUPLICATE needed).
BOOL ImpersonateLoggedOnUser(HANDLE token);
// thread null or GetCurrentThread(): the calling thread; token null reverts. Needs TOKEN_IMPERSONATE; a primary
// token gives ERROR_BAD_TOKEN_TYPE.
BOOL SetThreadToken(HANDLE* thread, HANDLE token);
// The calling thread stops impersonating (TRUE also when it did not).
BOOL RevertToSelf();
// NameSamCompatible: "DOMAIN\user" of the thread's identity ("NT AUTHORITY\SYSTEM" for SYSTEM). size in
// characters: on success the length without terminator, too small ERROR_MORE_DATA with the size needed
// including it. Other formats: ERROR_NONE_MAPPED (no directory).
BOOL GetUserNameExW(EXTENDED_NAME_FORMAT format, LPWSTR buffer, ULONG* size);

// Checks the password of a machine account and gives a primary token for it with the logon's group (BATCH,
// NETWORK, INTERACTIVE, SERVICE). domain: null, "", "." or one of this computer's names. The check is the
// system's, through PAM (service "corvana"), or, when the state root holds an account file, that file's salted
// hashes. Wrong name, domain or password: ERROR_LOGON_FAILURE; a locked or expired account:
// ERROR_ACCOUNT_DISABLED; another logon type or provider: ERROR_INVALID_PARAMETER.
BOOL LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD provider, HANDLE* token);

// Not of the platform: the token for a Unix account as the transport vouches for it (peer credentials), with
// INTERACTIVE for a local peer, NETWORK for a remote one. ERROR_NONE_MAPPED for an unknown uid (0 is SYSTEM).
BOOL CvCreateTokenForUid(uid_t uid, DWORD logonType, HANDLE* token);
}

CV_END_EXPORTS
