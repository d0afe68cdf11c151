// The network management calls for users, groups, workstations and servers, answered for a machine in no
// domain: accounts and groups are the machine's own (Security/AccountDirectory.h), there are no global groups
// and no domain controllers.
//
// Conventions: results are NET_API_STATUS (Win32 and NERR codes). A server name is null, empty or this computer
// (with or without "\\"); another computer gives ERROR_BAD_NETPATH until remote calls exist. Records and their
// strings come in one block from NetApiBufferAllocate, freed with NetApiBufferFree. prefMaxLength
// MAX_PREFERRED_LENGTH returns everything; a smaller one returns the records that fit in about that many bytes
// (at least one) with ERROR_MORE_DATA, entries read and total entries.
#pragma once

#include <Base/Export.h>

#include <Base/Errors.h>
#include <Security/Sid.h>

CV_BEGIN_EXPORTS

using NET_API_STATUS = DWORD;

constexpr DWORD MAX_PREFERRED_LENGTH = 0xFFFFFFFF;
constexpr DWORD LG_INCLUDE_INDIRECT = 0x1;
constexpr DWORD PLATFORM_ID_NT = 500;
constexpr DWORD SV_TYPE_WORKSTATION = 0x1;
constexpr DWORD SV_TYPE_SERVER = 0x2;
constexpr DWORD SV_TYPE_DOMAIN_CTRL = 0x8;
constexpr DWORD SV_TYPE_DOMAIN_BAKCTRL = 0x10;
constexpr DWORD SV_TYPE_ALL = 0xFFFFFFFF;
constexpr DWORD UF_SCRIPT = 0x1;
constexpr DWORD UF_NORMAL_ACCOUNT = 0x200;
constexpr DWORD USER_PRIV_USER = 1;
constexpr DWORD USER_PRIV_ADMIN = 2;
constexpr DWORD TIMEQ_FOREVER = 0xFFFFFFFF;

// Where the server's comment is kept (HKEY_LOCAL_MACHINE, REG_SZ); none is an empty comment.
constexpr const char16_t* kCvServerParametersKey = u"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Parameters";
constexpr const char16_t* kCvServerCommentValue = u"srvcomment";

struct USER_INFO_0 {
  LPWSTR usri0_name;
};
struct USER_INFO_10 {
  LPWSTR usri10_name;
  LPWSTR usri10_comment;
  LPWSTR usri10_usr_comment;
  LPWSTR usri10_full_name;
};
struct USER_INFO_3 {
  LPWSTR usri3_name;
  LPWSTR usri3_password;
  DWORD usri3_password_age;
  DWORD usri3_priv;
  LPWSTR usri3_home_dir;
  LPWSTR usri3_comment;
  DWORD usri3_flags;
  LPWSTR usri3_script_path;
  DWORD usri3_auth_flags;
  LPWSTR usri3_full_name;
  LPWSTR usri3_usr_comment;
  LPWSTR usri3_parms;
  LPWSTR usri3_workstations;
  DWORD usri3_last_logon;
  DWORD usri3_last_logoff;
  DWORD usri3_acct_expires;
  DWORD usri3_max_storage;
  DWORD usri3_units_per_week;
  BYTE* usri3_logon_hours;
  DWORD usri3_bad_pw_count;
  DWORD usri3_num_logons;
  LPWSTR usri3_logon_server;
  DWORD usri3_country_code;
  DWORD usri3_code_page;
  DWORD usri3_user_id;
  DWORD usri3_primary_group_id;
  LPWSTR usri3_profile;
  LPWSTR usri3_home_dir_drive;
  DWORD usri3_password_expired;
};
struct LOCALGROUP_USERS_INFO_0 {
  LPWSTR lgrui0_name;
};
struct GROUP_USERS_INFO_0 {
  LPWSTR grui0_name;
};
struct GROUP_INFO_0 {
  LPWSTR grpi0_name;
};
struct LOCALGROUP_INFO_0 {
  LPWSTR lgrpi0_name;
};
struct LOCALGROUP_INFO_1 {
  LPWSTR lgrpi1_name;
  LPWSTR lgrpi1_comment;
};
struct LOCALGROUP_MEMBERS_INFO_0 {
  PSID lgrmi0_sid;
};
struct LOCALGROUP_MEMBERS_INFO_1 {
  PSID lgrmi1_sid;
  SID_NAME_USE lgrmi1_sidusage;
  LPWSTR lgrmi1_name;
};
struct LOCALGROUP_MEMBERS_INFO_2 {
  PSID lgrmi2_sid;
  SID_NAME_USE lgrmi2_sidusage;
  LPWSTR lgrmi2_domainandname;
};
struct LOCALGROUP_MEMBERS_INFO_3 {
  LPWSTR lgrmi3_domainandname;
};
struct NET_DISPLAY_USER {
  LPWSTR usri1_name;
  LPWSTR usri1_comment;
  DWORD usri1_flags;
  LPWSTR usri1_full_name;
  DWORD usri1_user_id;
  DWORD usri1_next_index;
};
struct NET_DISPLAY_GROUP {
  LPWSTR grpi3_name;
  LPWSTR grpi3_comment;
  DWORD grpi3_group_id;
  DWORD grpi3_attributes;
  DWORD grpi3_next_index;
};
struct WKSTA_INFO_100 {
  DWORD wki100_platform_id;
  LPWSTR wki100_computername;
  LPWSTR wki100_langroup;
  DWORD wki100_ver_major;
  DWORD wki100_ver_minor;
};
struct SERVER_INFO_100 {
  DWORD sv100_platform_id;
  LPWSTR sv100_name;
};
struct SERVER_INFO_101 {
  DWORD sv101_platform_id;
  LPWSTR sv101_name;
  DWORD sv101_version_major;
  DWORD sv101_version_minor;
  DWORD sv101_type;
  LPWSTR sv101_comment;
};

extern "C" {
NET_API_STATUS NetApiBufferAllocate(DWORD byteCount, LPVOID* buffer);
NET_API_STATUS NetApiBufferFree(LPVOID buffer);

// Levels 0, 3 and 10; user id is the uid, the primary group id the gid. Unknown: NERR_UserNotFound.
NET_API_STATUS NetUserGetInfo(LPCWSTR server, LPCWSTR user, DWORD level, LPBYTE* buffer);
// Level 0: the user's groups, Users, and Administrators for members. user is "name" or "DOMAIN\name" with DOMAIN
// this computer (another domain: NERR_UserNotFound).
NET_API_STATUS NetUserGetLocalGroups(LPCWSTR server, LPCWSTR user, DWORD level, DWORD flags, LPBYTE* buffer,
                                     DWORD prefMaxLength, LPDWORD entriesRead, LPDWORD totalEntries);
// No global groups here: an empty list for a known user.
NET_API_STATUS NetUserGetGroups(LPCWSTR server, LPCWSTR user, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                                LPDWORD entriesRead, LPDWORD totalEntries);
// No global groups here: NERR_GroupNotFound.
NET_API_STATUS NetGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer);
// Levels 0 and 1, ascending by name; *resumeHandle (optional) is where the next call continues (0 at the end).
NET_API_STATUS NetLocalGroupEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                                 LPDWORD entriesRead, LPDWORD totalEntries, DWORD_PTR* resumeHandle);
// Levels 0 and 1. Unknown: NERR_GroupNotFound.
NET_API_STATUS NetLocalGroupGetInfo(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer);
// Levels 0 to 3, ascending by name.
NET_API_STATUS NetLocalGroupGetMembers(LPCWSTR server, LPCWSTR group, DWORD level, LPBYTE* buffer,
                                       DWORD prefMaxLength, LPDWORD entriesRead, LPDWORD totalEntries,
                                       DWORD_PTR* resumeHandle);
// Level 1 users, 3 groups (the machine's groups), ascending by name from index: at most entriesRequested
// records, ERROR_MORE_DATA while more follow; each record's next index is where the next page starts.
NET_API_STATUS NetQueryDisplayInformation(LPCWSTR server, DWORD level, DWORD index, DWORD entriesRequested,
                                          DWORD prefMaxLength, LPDWORD returnedCount, PVOID* buffer);
// Level 100: platform 500, the computer name, the workgroup as langroup, version 10.0.
NET_API_STATUS NetWkstaGetInfo(LPCWSTR server, DWORD level, LPBYTE* buffer);
// Levels 100 and 101. Controllers (types with SV_TYPE_DOMAIN_CTRL or SV_TYPE_DOMAIN_BAKCTRL alone): none.
// Workstations and servers (0, SV_TYPE_ALL or types with SV_TYPE_WORKSTATION or SV_TYPE_SERVER): this computer.
NET_API_STATUS NetServerEnum(LPCWSTR server, DWORD level, LPBYTE* buffer, DWORD prefMaxLength,
                             LPDWORD entriesRead, LPDWORD totalEntries, DWORD serverType, LPCWSTR domain,
                             LPDWORD resumeHandle);
// This computer's server, levels 100 and 101 (platform 500, the computer name, version 10.0, workstation and
// server, the server's comment), answered by the server service: NERR_ServerNotStarted while "LanmanServer" is
// stopped (after the checks of the buffer and of the server name).
NET_API_STATUS NetServerGetInfo(LPCWSTR server, DWORD level, LPBYTE* buffer);
// No controllers: NERR_DCNotFound.
NET_API_STATUS NetGetAnyDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer);
NET_API_STATUS NetGetDCName(LPCWSTR server, LPCWSTR domain, LPBYTE* buffer);
}

CV_END_EXPORTS
