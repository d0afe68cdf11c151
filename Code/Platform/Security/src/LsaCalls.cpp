// The LSA policy calls over AccountNames and MachineSettings (see Security/Lsa.h).
#include "AccountNames.h"
#include "MachineSettings.h"
#include <Security/PackedBlock.h>
#include "SecurityCalls.h"
#include "WellKnownAccounts.h"

#include <Base/LocalMemory.h>
#include <Security/Lsa.h>
#include <Sync/KernelObject.h>

#include <cstddef>

using namespace cvsec;

static_assert(sizeof(LSA_UNICODE_STRING) == 16 && sizeof(LSA_TRUST_INFORMATION) == 24, "x64 layout");
static_assert(sizeof(LSA_TRANSLATED_SID2) == 24 && sizeof(LSA_TRANSLATED_NAME) == 32, "x64 layout");

namespace {

class LsaPolicy : public CvKernelObject {
 public:
  CvObjectType Type() const override { return CvObjectType::Other; }
};

// The policy behind handle with access, or null and the status to answer.
std::shared_ptr<LsaPolicy> ReferencePolicy(LSA_HANDLE handle, ACCESS_MASK access, NTSTATUS* status) {
  std::shared_ptr<LsaPolicy> policy =
      std::dynamic_pointer_cast<LsaPolicy>(CvReferenceHandle(handle, CvObjectType::Other, access));
  *status = policy ? STATUS_SUCCESS
                   : (GetLastError() == ERROR_ACCESS_DENIED ? STATUS_ACCESS_DENIED : STATUS_INVALID_HANDLE);
  return policy;
}

template <typename Body>
NTSTATUS GuardedStatus(Body body) {
  ProcessFileScope files;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return STATUS_NO_MEMORY;
  } catch (...) {
    return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS HandOut(const PackedBlock& block, PVOID* out) {
  *out = LocalAlloc(LMEM_FIXED, block.Size());
  if (!*out) return STATUS_NO_MEMORY;
  block.CopyTo(*out);
  return STATUS_SUCCESS;
}

// A counted string at slot (LSA_UNICODE_STRING) whose text lies after the structures.
void PutString(PackedBlock& block, size_t slot, const std::u16string& text) {
  const auto bytes = static_cast<USHORT>(text.size() * sizeof(WCHAR));
  block.Put<USHORT>(slot, bytes);
  block.Put<USHORT>(slot + 2, static_cast<USHORT>(bytes + sizeof(WCHAR)));
  block.AppendText(slot + offsetof(LSA_UNICODE_STRING, Buffer), text);
}

PackedBlock DomainInfo(const std::u16string& name, const SidBytes* sid) {
  PackedBlock block(sizeof(POLICY_PRIMARY_DOMAIN_INFO));
  PutString(block, 0, name);
  if (sid) block.AppendSid(offsetof(POLICY_PRIMARY_DOMAIN_INFO, Sid), *sid);
  return block;
}

// The domains results refer to, in first-use order.
class DomainList {
 public:
  // The index of the domain an account belongs to, or -1 (Everyone and the other accounts of no domain).
  LONG IndexOf(const AccountName& account) {
    if (account.domain.empty()) return -1;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == account.domain) return static_cast<LONG>(i);
    }
    names_.push_back(account.domain);
    sids_.push_back(SidOfDomain(account));
    return static_cast<LONG>(names_.size() - 1);
  }

  PackedBlock Block() const {
    const size_t table = sizeof(LSA_REFERENCED_DOMAIN_LIST);
    PackedBlock block(table + names_.size() * sizeof(LSA_TRUST_INFORMATION));
    block.Put<ULONG>(0, static_cast<ULONG>(names_.size()));
    if (!names_.empty()) block.PointAt(offsetof(LSA_REFERENCED_DOMAIN_LIST, Domains), table);
    for (size_t i = 0; i < names_.size(); ++i) {
      const size_t entry = table + i * sizeof(LSA_TRUST_INFORMATION);
      PutString(block, entry, names_[i]);
      block.AppendSid(entry + offsetof(LSA_TRUST_INFORMATION, Sid), sids_[i]);
    }
    return block;
  }

 private:
  static SidBytes SidOfDomain(const AccountName& account) {
    if (EqualsIgnoreCase(account.domain, u"NT AUTHORITY")) return MakeSid(5, {});
    if (EqualsIgnoreCase(account.domain, u"BUILTIN")) return MakeSid(5, {SECURITY_BUILTIN_DOMAIN_RID});
    if (EqualsIgnoreCase(account.domain, u"Mandatory Label")) return MakeSid(16, {});
    return AccountDomain().sid;
  }

  std::vector<std::u16string> names_;
  std::vector<SidBytes> sids_;
};

NTSTATUS MappedStatus(size_t mapped, size_t count) {
  if (mapped == count) return STATUS_SUCCESS;
  return mapped ? STATUS_SOME_NOT_MAPPED : STATUS_NONE_MAPPED;
}

std::u16string TextOf(const LSA_UNICODE_STRING& s) {
  return s.Buffer ? std::u16string(s.Buffer, s.Length / sizeof(WCHAR)) : std::u16string();
}

}  // namespace

extern "C" NTSTATUS LsaOpenPolicy(PLSA_UNICODE_STRING systemName, LSA_OBJECT_ATTRIBUTES* attributes,
                                  ACCESS_MASK access, PLSA_HANDLE policy) {
  return GuardedStatus([&]() -> NTSTATUS {
    if (!policy) return STATUS_INVALID_PARAMETER;
    *policy = nullptr;
    if (systemName && systemName->Buffer && systemName->Length && !IsThisComputerName(TextOf(*systemName))) {
      return RPC_NT_SERVER_UNAVAILABLE;
    }
    const ACCESS_MASK granted = access & (MAXIMUM_ALLOWED | GENERIC_ALL) ? POLICY_ALL_ACCESS : access;
    *policy = CvInsertHandle(std::make_shared<LsaPolicy>(), granted | (access & GENERIC_READ ? POLICY_VIEW_LOCAL_INFORMATION : 0));
    return *policy ? STATUS_SUCCESS : STATUS_NO_MEMORY;
  });
}

extern "C" NTSTATUS LsaQueryInformationPolicy(LSA_HANDLE policy, POLICY_INFORMATION_CLASS infoClass, PVOID* buffer) {
  return GuardedStatus([&]() -> NTSTATUS {
    if (!buffer) return STATUS_INVALID_PARAMETER;
    *buffer = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    if (!ReferencePolicy(policy, POLICY_VIEW_LOCAL_INFORMATION, &status)) return status;
    if (infoClass == PolicyPrimaryDomainInformation) return HandOut(DomainInfo(WorkgroupName(), nullptr), buffer);
    if (infoClass == PolicyAccountDomainInformation) {
      const AccountName domain = AccountDomain();
      return HandOut(DomainInfo(domain.domain, &domain.sid), buffer);
    }
    return STATUS_INVALID_INFO_CLASS;
  });
}

extern "C" NTSTATUS LsaLookupNames2(LSA_HANDLE policy, ULONG flags, ULONG count, PLSA_UNICODE_STRING names,
                                    LSA_REFERENCED_DOMAIN_LIST** domains, LSA_TRANSLATED_SID2** sids) {
  return GuardedStatus([&]() -> NTSTATUS {
    if (!domains || !sids || (count && !names)) return STATUS_INVALID_PARAMETER;
    *domains = nullptr;
    *sids = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    if (!ReferencePolicy(policy, POLICY_LOOKUP_NAMES, &status)) return status;
    std::unique_ptr<AccountStore> store = OpenAccountStore();
    DomainList list;
    PackedBlock block(count * sizeof(LSA_TRANSLATED_SID2));
    size_t mapped = 0;
    for (ULONG i = 0; i < count; ++i) {
      const size_t entry = i * sizeof(LSA_TRANSLATED_SID2);
      std::optional<AccountName> found = SidOfName(*store, TextOf(names[i]));
      block.Put<SID_NAME_USE>(entry, found ? found->use : SidTypeUnknown);
      block.Put<LONG>(entry + offsetof(LSA_TRANSLATED_SID2, DomainIndex), found ? list.IndexOf(*found) : -1);
      if (found) block.AppendSid(entry + offsetof(LSA_TRANSLATED_SID2, Sid), found->sid);
      mapped += found.has_value();
    }
    if (NTSTATUS s = HandOut(list.Block(), reinterpret_cast<PVOID*>(domains))) return s;
    if (NTSTATUS s = HandOut(block, reinterpret_cast<PVOID*>(sids))) {
      LocalFree(*domains);
      *domains = nullptr;
      return s;
    }
    return MappedStatus(mapped, count);
  });
}

extern "C" NTSTATUS LsaLookupSids(LSA_HANDLE policy, ULONG count, PSID* sids, LSA_REFERENCED_DOMAIN_LIST** domains,
                                  LSA_TRANSLATED_NAME** names) {
  return GuardedStatus([&]() -> NTSTATUS {
    if (!domains || !names || (count && !sids)) return STATUS_INVALID_PARAMETER;
    *domains = nullptr;
    *names = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
    if (!ReferencePolicy(policy, POLICY_LOOKUP_NAMES, &status)) return status;
    for (ULONG i = 0; i < count; ++i) {
      if (!IsValidSid(sids[i])) return STATUS_INVALID_PARAMETER;
    }
    std::unique_ptr<AccountStore> store = OpenAccountStore();
    DomainList list;
    PackedBlock block(count * sizeof(LSA_TRANSLATED_NAME));
    size_t mapped = 0;
    for (ULONG i = 0; i < count; ++i) {
      const size_t entry = i * sizeof(LSA_TRANSLATED_NAME);
      std::optional<AccountName> found = NameOfSid(*store, sids[i]);
      block.Put<SID_NAME_USE>(entry, found ? found->use : SidTypeUnknown);
      PutString(block, entry + offsetof(LSA_TRANSLATED_NAME, Name), found ? found->name : SidText(sids[i]));
      block.Put<LONG>(entry + offsetof(LSA_TRANSLATED_NAME, DomainIndex), found ? list.IndexOf(*found) : -1);
      mapped += found.has_value();
    }
    if (NTSTATUS s = HandOut(list.Block(), reinterpret_cast<PVOID*>(domains))) return s;
    if (NTSTATUS s = HandOut(block, reinterpret_cast<PVOID*>(names))) {
      LocalFree(*domains);
      *domains = nullptr;
      return s;
    }
    return MappedStatus(mapped, count);
  });
}

extern "C" NTSTATUS LsaFreeMemory(PVOID buffer) {
  LocalFree(buffer);
  return STATUS_SUCCESS;
}

extern "C" NTSTATUS LsaClose(LSA_HANDLE policy) {
  NTSTATUS status = STATUS_SUCCESS;
  if (!ReferencePolicy(policy, 0, &status)) return status;
  CloseHandle(policy);
  return STATUS_SUCCESS;
}

extern "C" ULONG LsaNtStatusToWinError(NTSTATUS status) {
  struct Pair {
    NTSTATUS status;
    ULONG error;
  };
  static const Pair kPairs[] = {
      {STATUS_SUCCESS, ERROR_SUCCESS},
      {STATUS_SOME_NOT_MAPPED, ERROR_SOME_NOT_MAPPED},
      {STATUS_INVALID_INFO_CLASS, ERROR_INVALID_PARAMETER},
      {STATUS_INVALID_HANDLE, ERROR_INVALID_HANDLE},
      {STATUS_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {STATUS_NO_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
      {STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {STATUS_NONE_MAPPED, ERROR_NONE_MAPPED},
      {STATUS_NO_SUCH_DOMAIN, ERROR_NO_SUCH_DOMAIN},
      {RPC_NT_SERVER_UNAVAILABLE, RPC_S_SERVER_UNAVAILABLE},
  };
  for (const Pair& p : kPairs) {
    if (p.status == status) return p.error;
  }
  return ERROR_MR_MID_NOT_FOUND;
}
