// The share table: the folders this computer shares, as the network management calls see them. The table
// (shares/shares.db under the state root) stands in for the platform's file server; shares are not exported to
// the network. "IPC$" (STYPE_IPC) is always listed and cannot be added or deleted. The table is served by the
// built-in service "LanmanServer": while an administrator has it stopped, every call here answers
// NERR_ServerNotStarted (after the checks of its arguments and of the server name), I_NetNameValidate included.
//
// Conventions as in NetApi.h: a server name is null, empty or this computer; records and their strings come in
// one block from NetApiBufferAllocate, freed with NetApiBufferFree. Share names compare without case; the path is
// kept as given (Windows or Linux form).
#pragma once

#include <Directory/NetApi.h>
#include <Security/SecurityDescriptor.h>

CV_BEGIN_EXPORTS

constexpr DWORD STYPE_DISKTREE = 0;
constexpr DWORD STYPE_IPC = 3;
constexpr DWORD STYPE_SPECIAL = 0x80000000;
constexpr DWORD NERR_UnknownDevDir = 2116;
constexpr DWORD SHI_USES_UNLIMITED = 0xFFFFFFFF;

struct SHARE_INFO_1 {
  LPWSTR shi1_netname;
  DWORD shi1_type;
  LPWSTR shi1_remark;
};
struct SHARE_INFO_2 {
  LPWSTR shi2_netname;
  DWORD shi2_type;
  LPWSTR shi2_remark;
  DWORD shi2_permissions;
  DWORD shi2_max_uses;
  DWORD shi2_current_uses;
  LPWSTR shi2_path;
  LPWSTR shi2_passwd;
};
// Level 2 with the share's access rights: a self-relative security descriptor, or null for none.
struct SHARE_INFO_502 {
  LPWSTR shi502_netname;
  DWORD shi502_type;
  LPWSTR shi502_remark;
  DWORD shi502_permissions;
  DWORD shi502_max_uses;
  DWORD shi502_current_uses;
  LPWSTR shi502_path;
  LPWSTR shi502_passwd;
  DWORD shi502_reserved;
  PSECURITY_DESCRIPTOR shi502_security_descriptor;
};

extern "C" {
// Every share, level 1, in the order they were added ("IPC$" first).
NET_API_STATUS NetShareEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength, LPDWORD entriesRead,
                            LPDWORD totalEntries, LPDWORD resumeHandle);
// One share, level 1, 2 or 502; NERR_NetNameNotFound when there is none of that name.
NET_API_STATUS NetShareGetInfo(LPCWSTR server, LPCWSTR name, DWORD level, LPBYTE* buffer);
// Adds a disk share from a SHARE_INFO_2 or SHARE_INFO_502 (its password is ignored): NERR_DuplicateShare for a
// name in use, ERROR_INVALID_NAME for an empty name, one over 80 characters or one with " / \ [ ] : | < > + = ; , ? *
// or a control character, NERR_UnknownDevDir when the path is not an existing folder,
// ERROR_INVALID_SECURITY_DESCR for a level-502 descriptor that is not valid. The descriptor (any form) is kept in
// self-relative form. *parmErr (optional) is 0.
NET_API_STATUS NetShareAdd(LPCWSTR server, DWORD level, LPBYTE buffer, LPDWORD parmErr);
// Removes a share; NERR_NetNameNotFound when there is none of that name.
NET_API_STATUS NetShareDel(LPCWSTR server, LPCWSTR name, DWORD reserved);
// Whether name may name a share (type 9, flags 0; other types or flags ERROR_INVALID_PARAMETER), by the rule
// NetShareAdd applies: NERR_Success, or ERROR_INVALID_NAME. Also found by name in "netapi32.dll".
NET_API_STATUS I_NetNameValidate(LPCWSTR server, LPCWSTR name, DWORD type, DWORD flags);
}

CV_END_EXPORTS
