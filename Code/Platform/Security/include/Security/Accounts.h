// Account names and the computer's names.
//
// Accounts are the machine's own (users S-1-22-1-<uid>, type user, and groups S-1-22-2-<gid>, type alias, in the
// domain named after the computer; uid 0 is SYSTEM), or, when the state root holds an "accounts" file, that
// file's. Well-known SIDs (Everyone, NT AUTHORITY\..., BUILTIN\...) have their fixed names.
//
// "This computer" is a null or empty system name, or any of its names (with or without a leading "\\");
// another computer gives RPC_S_SERVER_UNAVAILABLE (an unreachable server) until remote calls exist.
#pragma once

#include <Base/Export.h>
#include <Security/Sid.h>

CV_BEGIN_EXPORTS

enum COMPUTER_NAME_FORMAT {
  ComputerNameNetBIOS,
  ComputerNameDnsHostname,
  ComputerNameDnsDomain,
  ComputerNameDnsFullyQualified,
  ComputerNamePhysicalNetBIOS,
  ComputerNamePhysicalDnsHostname,
  ComputerNamePhysicalDnsDomain,
  ComputerNamePhysicalDnsFullyQualified,
  ComputerNameMax,
};

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

extern "C" {
// Sizes in characters. A buffer too small for name or domain (with their terminators): FALSE,
// ERROR_INSUFFICIENT_BUFFER, and both counts set to what is needed including the terminator. On success the
// counts are the lengths without terminator. Unknown SID or name: ERROR_NONE_MAPPED.
BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                       LPDWORD domainLength, PSID_NAME_USE use);
// Names: "name", "DOMAIN\name" with DOMAIN one of this computer's names, "NT AUTHORITY" or "BUILTIN". Well-known
// names come first, then a user, then a group of that name. No name (or the computer's name) is the account
// domain: S-1-22-1, type SidTypeDomain, domain the computer. sidLength in bytes.
BOOL LookupAccountNameW(LPCWSTR systemName, LPCWSTR accountName, PSID sid, LPDWORD sidLength, LPWSTR domain,
                        LPDWORD domainLength, PSID_NAME_USE use);
// The calling thread's account name (its impersonation token's user, else the process's; "SYSTEM" for uid 0). size in characters, including the terminator both on
// success and, with ERROR_INSUFFICIENT_BUFFER, when too small.
BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// The NetBIOS name: upper case, at most 15 characters. size in characters: on success the length without
// terminator; too small gives ERROR_BUFFER_OVERFLOW and the size needed with terminator.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
// As GetComputerNameW, but too small gives ERROR_MORE_DATA. Unknown format: ERROR_INVALID_PARAMETER.
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
}

CV_END_EXPORTS
