// The local security authority's policy calls: the machine's domains and account lookups by the batch.
//
// This machine is in no domain: the primary domain is the workgroup (HKLM\SOFTWARE\Corvana\Security "Workgroup",
// default "WORKGROUP") with a null SID; the account domain is named after the computer with SID S-1-22-1 (the
// prefix of its users' SIDs). Results are NT status codes; string lengths are in bytes, without terminator.
// Memory handed out is one block per result, freed with LsaFreeMemory.
#pragma once

#include <Base/Export.h>

#include <Security/Sid.h>
#include <Security/Token.h>

CV_BEGIN_EXPORTS

using NTSTATUS = LONG;
using LSA_HANDLE = void*;
using PLSA_HANDLE = LSA_HANDLE*;

struct LSA_UNICODE_STRING {
  USHORT Length;         // bytes, without terminator
  USHORT MaximumLength;  // bytes
  PWSTR Buffer;
};
using PLSA_UNICODE_STRING = LSA_UNICODE_STRING*;

struct LSA_OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PLSA_UNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};

enum POLICY_INFORMATION_CLASS {
  PolicyAuditLogInformation = 1,
  PolicyAuditEventsInformation,
  PolicyPrimaryDomainInformation,
  PolicyPdAccountInformation,
  PolicyAccountDomainInformation,
  PolicyLsaServerRoleInformation,
  PolicyReplicaSourceInformation,
  PolicyDefaultQuotaInformation,
  PolicyModificationInformation,
  PolicyAuditFullSetInformation,
  PolicyAuditFullQueryInformation,
  PolicyDnsDomainInformation,
};

struct POLICY_PRIMARY_DOMAIN_INFO {
  LSA_UNICODE_STRING Name;
  PSID Sid;
};
struct POLICY_ACCOUNT_DOMAIN_INFO {
  LSA_UNICODE_STRING DomainName;
  PSID DomainSid;
};

struct LSA_TRUST_INFORMATION {
  LSA_UNICODE_STRING Name;
  PSID Sid;
};
struct LSA_REFERENCED_DOMAIN_LIST {
  ULONG Entries;
  LSA_TRUST_INFORMATION* Domains;
};
struct LSA_TRANSLATED_SID2 {
  SID_NAME_USE Use;
  PSID Sid;
  LONG DomainIndex;  // -1: none
  ULONG Flags;
};
struct LSA_TRANSLATED_NAME {
  SID_NAME_USE Use;
  LSA_UNICODE_STRING Name;
  LONG DomainIndex;
};

constexpr ACCESS_MASK POLICY_VIEW_LOCAL_INFORMATION = 0x1;
constexpr ACCESS_MASK POLICY_LOOKUP_NAMES = 0x800;
constexpr ACCESS_MASK POLICY_ALL_ACCESS = 0xF0FFF;

constexpr NTSTATUS STATUS_SUCCESS = 0;
constexpr NTSTATUS STATUS_SOME_NOT_MAPPED = 0x00000107;
constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NO_MEMORY = static_cast<NTSTATUS>(0xC0000017);
constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS STATUS_NONE_MAPPED = static_cast<NTSTATUS>(0xC0000073);
constexpr NTSTATUS STATUS_NO_SUCH_DOMAIN = static_cast<NTSTATUS>(0xC00000DF);
constexpr NTSTATUS RPC_NT_SERVER_UNAVAILABLE = static_cast<NTSTATUS>(0xC0020017);

extern "C" {
// systemName null or this computer (another: RPC_NT_SERVER_UNAVAILABLE until remote calls exist). The handle is
// closed with LsaClose.
NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING systemName, LSA_OBJECT_ATTRIBUTES* attributes, ACCESS_MASK access,
                       PLSA_HANDLE policy);
// PolicyPrimaryDomainInformation: POLICY_PRIMARY_DOMAIN_INFO (workgroup, null SID); PolicyAccountDomainInformation:
// POLICY_ACCOUNT_DOMAIN_INFO. Others: STATUS_INVALID_INFO_CLASS. Needs POLICY_VIEW_LOCAL_INFORMATION.
NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE policy, POLICY_INFORMATION_CLASS infoClass, PVOID* buffer);
// Names as LookupAccountNameW takes them. *sids has one entry per name; *domains the domains they refer to.
// STATUS_SOME_NOT_MAPPED or STATUS_NONE_MAPPED when names are unknown (both outputs still given, unknown entries
// SidTypeUnknown with index -1). Needs POLICY_LOOKUP_NAMES.
NTSTATUS LsaLookupNames2(LSA_HANDLE policy, ULONG flags, ULONG count, PLSA_UNICODE_STRING names,
                         LSA_REFERENCED_DOMAIN_LIST** domains, LSA_TRANSLATED_SID2** sids);
// The names of SIDs, as LookupAccountSidW gives them; unknown SIDs as for LsaLookupNames2 (name their text).
NTSTATUS LsaLookupSids(LSA_HANDLE policy, ULONG count, PSID* sids, LSA_REFERENCED_DOMAIN_LIST** domains,
                       LSA_TRANSLATED_NAME** names);
NTSTATUS LsaFreeMemory(PVOID buffer);
NTSTATUS LsaClose(LSA_HANDLE policy);
// The Win32 code of a status (ERROR_MR_MID_NOT_FOUND for one it does not know).
ULONG LsaNtStatusToWinError(NTSTATUS status);
}

CV_END_EXPORTS
