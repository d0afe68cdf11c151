#include "CKSSecurity.h"
#include "KsProductRoot.h"
#include "KsSecuritySettings.h"
#include "KsVaultDescriptors.h"

#include <Base/WideString.h>
#include <Registry/Registry.h>
#include <Security/Accounts.h>
#include <Security/Lsa.h>

#include <atomic>
#include <mutex>
#include <string>

namespace {

// A DWORD setting of the product key read once and kept for the process. A key that cannot be opened reads as 0
// like an absent value, and is kept too: most computers have no such key, and the settings are asked for on every
// check of a descriptor.
class KeptDword {
 public:
  KeptDword(const OLECHAR* subkey, const OLECHAR* name) : subkey_(subkey), name_(name) {}
  DWORD Get() {
    if (known_.load()) return value_.load();
    DWORD value = 0;
    HKEY key = nullptr;
    if (SUCCEEDED(KsOpenProductKey(subkey_, &key))) {
      DWORD size = sizeof(value), type = 0;
      if (RegQueryValueExW(key, name_, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
          type != REG_DWORD) {
        value = 0;
      }
      RegCloseKey(key);
    }
    value_.store(value);
    known_.store(true);
    return value;
  }
  void Forget() { known_.store(false); }

 private:
  const OLECHAR* subkey_;
  const OLECHAR* name_;
  std::atomic<bool> known_{false};
  std::atomic<DWORD> value_{0};
};

KeptDword& UseAclSetting() {
  static KeptDword setting(u"\\OML", u"UseACL");
  return setting;
}

KeptDword& FqdnSetting() {
  static KeptDword setting(u"\\Server", u"EnableFQDNS");
  return setting;
}

PSID MakeSid(const OLECHAR* text) {
  PSID sid = nullptr;
  ConvertStringSidToSidW(text, &sid);
  return sid;
}

// This computer's name as the settings choose it: the fully qualified DNS name with "EnableFQDNS" 1, else the
// NetBIOS name.
std::u16string ComputerName() {
  OLECHAR name[256] = {};
  DWORD size = 256;
  const bool fqdn = FqdnSetting().Get() == 1;
  const BOOL done = fqdn ? GetComputerNameExW(ComputerNameDnsFullyQualified, name, &size)
                         : GetComputerNameW(name, &size);
  return done ? std::u16string(name) : std::u16string();
}

// Whether domain names this computer: the whole name, or (for a DNS name) its first label. A prefix of the name
// alone is not enough (an empty or shortened domain would match any computer).
bool IsThisComputer(std::u16string_view domain) {
  const std::u16string computer = ComputerName();
  if (domain.empty() || computer.empty()) return false;
  if (CvIEquals(domain, computer)) return true;
  const size_t dot = computer.find(u'.');
  return dot != std::u16string::npos && CvIEquals(domain, std::u16string_view(computer).substr(0, dot));
}

// The name of the computer's primary domain, empty when it is in none (a workgroup: the policy's domain SID is
// null). Found once per process.
std::u16string PrimaryDomain() {
  static const std::u16string name = [] {
    LSA_HANDLE policy = nullptr;
    LSA_OBJECT_ATTRIBUTES attributes{};
    if (LsaOpenPolicy(nullptr, &attributes, POLICY_VIEW_LOCAL_INFORMATION, &policy) != 0) return std::u16string();
    void* buffer = nullptr;
    std::u16string result;
    if (LsaQueryInformationPolicy(policy, PolicyPrimaryDomainInformation, &buffer) == 0 && buffer) {
      const auto* info = static_cast<POLICY_PRIMARY_DOMAIN_INFO*>(buffer);
      if (info->Sid && info->Name.Buffer) result.assign(info->Name.Buffer, info->Name.Length / sizeof(OLECHAR));
      LsaFreeMemory(buffer);
    }
    LsaClose(policy);
    return result;
  }();
  return name;
}

}  // namespace

PSID KsLocalSystemSid() {
  static PSID sid = MakeSid(u"S-1-5-18");
  return sid;
}

PSID KsEveryoneSid() {
  static PSID sid = MakeSid(u"S-1-1-0");
  return sid;
}

bool KsUseAcl() { return UseAclSetting().Get() != 0; }

void KsForgetSecuritySettings() {
  UseAclSetting().Forget();
  FqdnSetting().Forget();
}

bool KsIsManagerAccount(const OLECHAR* domain, const OLECHAR* user, PSID sid, bool localSystemCounts,
                        KsManagerKey which) {
  if (localSystemCounts && sid && IsValidSid(sid) && EqualSid(sid, KsLocalSystemSid())) return true;
  if (!domain || !user || !*user) return false;
  const std::u16string manager = KsConfiguredManagerName(which == KsManagerKey::Security);
  if (manager.empty() || !CvIEquals(manager, user)) return false;
  if (IsThisComputer(domain)) return true;
  const std::u16string primary = PrimaryDomain();
  return !primary.empty() && CvIEquals(primary, domain);
}
