// Security identifiers in the platform's binary layout: revision 1, sub-authority count, 6-byte big-endian
// identifier authority, then 32-bit little-endian sub-authorities. Text form "S-1-<authority>-<sub>-...".
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];  // big-endian
};
using PSID_IDENTIFIER_AUTHORITY = SID_IDENTIFIER_AUTHORITY*;

struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];  // SubAuthorityCount entries
};
using PSID = void*;

constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;
constexpr DWORD SECURITY_MAX_SID_SIZE = 68;

enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
  SidTypeLabel,
};
using PSID_NAME_USE = SID_NAME_USE*;

#define CV_SID_AUTHORITY(v) \
  { { 0, 0, 0, 0, 0, v } }
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NULL_SID_AUTHORITY = CV_SID_AUTHORITY(0);
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_WORLD_SID_AUTHORITY = CV_SID_AUTHORITY(1);
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_LOCAL_SID_AUTHORITY = CV_SID_AUTHORITY(2);
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_CREATOR_SID_AUTHORITY = CV_SID_AUTHORITY(3);
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_NT_AUTHORITY = CV_SID_AUTHORITY(5);
// Unix accounts: S-1-22-1-<uid> users, S-1-22-2-<gid> groups.
constexpr SID_IDENTIFIER_AUTHORITY SECURITY_UNIX_AUTHORITY = CV_SID_AUTHORITY(22);
#undef CV_SID_AUTHORITY

constexpr DWORD SECURITY_WORLD_RID = 0;
constexpr DWORD SECURITY_CREATOR_OWNER_RID = 0;
constexpr DWORD SECURITY_NETWORK_RID = 2;
constexpr DWORD SECURITY_BATCH_RID = 3;
constexpr DWORD SECURITY_INTERACTIVE_RID = 4;
constexpr DWORD SECURITY_SERVICE_RID = 6;
constexpr DWORD SECURITY_ANONYMOUS_LOGON_RID = 7;
constexpr DWORD SECURITY_AUTHENTICATED_USER_RID = 11;
constexpr DWORD SECURITY_LOCAL_SYSTEM_RID = 18;
constexpr DWORD SECURITY_LOCAL_SERVICE_RID = 19;
constexpr DWORD SECURITY_NETWORK_SERVICE_RID = 20;
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;
constexpr DWORD DOMAIN_ALIAS_RID_USERS = 545;
constexpr DWORD DOMAIN_ALIAS_RID_GUESTS = 546;
constexpr DWORD SECURITY_UNIX_USER_RID = 1;
constexpr DWORD SECURITY_UNIX_GROUP_RID = 2;

extern "C" {
// A readable SID with revision 1 and at most 15 sub-authorities. Null or malformed: FALSE.
BOOL IsValidSid(PSID sid);
// Bytes of a valid SID (8 + 4 per sub-authority); 0 for an invalid one.
DWORD GetLengthSid(PSID sid);
DWORD GetSidLengthRequired(UCHAR subAuthorityCount);
// Both valid and byte for byte the same. Invalid ones: FALSE with ERROR_INVALID_SID.
BOOL EqualSid(PSID a, PSID b);
// ERROR_INSUFFICIENT_BUFFER when destinationLength is below the source's length.
BOOL CopySid(DWORD destinationLength, PSID destination, PSID source);
BOOL InitializeSid(PSID sid, PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount);
// The first subAuthorityCount (1..8) values are used. The caller frees *sid with FreeSid.
BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE subAuthorityCount, DWORD s0, DWORD s1,
                              DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
PVOID FreeSid(PSID sid);  // returns null
PSID_IDENTIFIER_AUTHORITY GetSidIdentifierAuthority(PSID sid);
UCHAR* GetSidSubAuthorityCount(PSID sid);
PDWORD GetSidSubAuthority(PSID sid, DWORD index);
// Text in LocalAlloc memory (the caller frees it with LocalFree). Authorities below 2^32 are decimal, larger ones
// "0x" and 12 hex digits.
BOOL ConvertSidToStringSidW(PSID sid, LPWSTR* text);
// Accepts "S-1-..." (authority decimal or 0x-hex) and the two-letter aliases of well-known SIDs ("WD", "SY",
// "BA", ...). The SID is LocalAlloc memory; malformed text gives ERROR_INVALID_SID.
BOOL ConvertStringSidToSidW(LPCWSTR text, PSID* sid);
}

CV_END_EXPORTS
