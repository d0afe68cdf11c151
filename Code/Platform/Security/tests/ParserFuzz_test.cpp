// Seeded random inputs for every parser of the area and for AccessCheck: random bytes, mutated and truncated
// descriptors and ACLs, random descriptor and SID text. Each input sits in a heap block of exactly its length, so
// the sanitizer build reports any read past it; the plain build checks the answers stay consistent.
#include "SecurityTestRoot.h"

#include <Security/Access.h>
#include <Sync/KernelObject.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRounds = 4000;
GENERIC_MAPPING kMapping{0x2000, 0x6000, 0xA000, 0x5E000};

const char16_t* kSeeds[] = {
    u"O:BAG:SYD:(A;;GA;;;WD)",
    u"O:S-1-22-1-1001G:S-1-22-2-100D:P(D;OICI;0x6000;;;S-1-22-1-1002)(A;IO;GR;;;BU)(A;;0x2000;;;AU)",
    u"O:SYG:BUD:AI(A;CIID;RC;;;AU)S:(AU;;GW;;;WD)",
    u"O:SYG:SYD:NO_ACCESS_CONTROL",
};

// Exactly length bytes on the heap.
struct Block {
  explicit Block(const std::vector<BYTE>& bytes) : size(bytes.size()), data(new BYTE[bytes.size() ? bytes.size() : 1]) {
    if (size) std::memcpy(data.get(), bytes.data(), size);
  }
  size_t size;
  std::unique_ptr<BYTE[]> data;
};

class ParserFuzz : public sectest::SecurityRoot {
 protected:
  void SetUp() override {
    SecurityRoot::SetUp();
    HANDLE primary = nullptr;
    ASSERT_TRUE(CvCreateTokenForUid(sectest::Alice(), LOGON32_LOGON_NETWORK, &primary));
    ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation,
                                 &token_));
    CloseHandle(primary);
    for (const char16_t* text : kSeeds) {
      PSECURITY_DESCRIPTOR sd = nullptr;
      ULONG size = 0;
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, &size));
      seeds_.emplace_back(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
      LocalFree(sd);
    }
  }
  void TearDown() override { CloseHandle(token_); }

  std::vector<BYTE> RandomDescriptorBytes() {
    std::vector<BYTE> bytes;
    switch (rng_() % 3) {
      case 0:
        bytes.resize(rng_() % 120);
        for (BYTE& b : bytes) b = static_cast<BYTE>(rng_());
        if (bytes.size() >= 4) bytes[0] = 1, bytes[3] |= 0x80;  // mostly self-relative revision 1
        break;
      case 1:  // a good one with a few bytes changed
        bytes = seeds_[rng_() % seeds_.size()];
        for (int i = 0, n = 1 + rng_() % 4; i < n; ++i) bytes[rng_() % bytes.size()] = static_cast<BYTE>(rng_());
        break;
      default:  // a good one cut short
        bytes = seeds_[rng_() % seeds_.size()];
        bytes.resize(rng_() % bytes.size());
    }
    return bytes;
  }

  // Everything a caller does with a descriptor that passed the bounded check.
  void UseAcceptedDescriptor(BYTE* sd, size_t size) {
    ASSERT_TRUE(IsValidSecurityDescriptor(sd));
    EXPECT_LE(GetSecurityDescriptorLength(sd), size);
    PSID sid = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    EXPECT_TRUE(GetSecurityDescriptorOwner(sd, &sid, &defaulted));
    EXPECT_TRUE(GetSecurityDescriptorGroup(sd, &sid, &defaulted));
    EXPECT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    LPWSTR text = nullptr;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, 0xF, &text, nullptr)) {
      PSECURITY_DESCRIPTOR back = nullptr;
      ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &back, nullptr);
      LocalFree(back);
      LocalFree(text);
    }
    DWORD sizes[5] = {};
    if (!MakeAbsoluteSD(sd, nullptr, &sizes[0], nullptr, &sizes[1], nullptr, &sizes[2], nullptr, &sizes[3], nullptr,
                        &sizes[4])) {
      std::vector<std::unique_ptr<BYTE[]>> parts;
      for (DWORD s : sizes) parts.emplace_back(new BYTE[s ? s : 1]);
      EXPECT_TRUE(MakeAbsoluteSD(sd, parts[0].get(), &sizes[0], reinterpret_cast<PACL>(parts[1].get()), &sizes[1],
                                 reinterpret_cast<PACL>(parts[2].get()), &sizes[2], parts[3].get(), &sizes[3],
                                 parts[4].get(), &sizes[4]));
    }
    PRIVILEGE_SET privileges{};
    DWORD length = sizeof privileges, granted = 0;
    BOOL status = FALSE;
    const DWORD desired = rng_() % 2 ? MAXIMUM_ALLOWED : (rng_() & 0xF00FFFFF);
    if (AccessCheck(sd, token_, desired, &kMapping, &privileges, &length, &granted, &status)) {
      if (!status) {
        EXPECT_EQ(granted, 0u);
      }
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);  // owner or group missing
    }
  }

  std::mt19937 rng_{20261212};
  HANDLE token_ = nullptr;
  std::vector<std::vector<BYTE>> seeds_;
};

TEST_F(ParserFuzz, DescriptorsFromStorage) {
  int accepted = 0;
  for (int round = 0; round < kRounds; ++round) {
    Block block(RandomDescriptorBytes());
    if (!RtlValidRelativeSecurityDescriptor(block.data.get(), static_cast<ULONG>(block.size), 0)) continue;
    ++accepted;
    UseAcceptedDescriptor(block.data.get(), block.size);
  }
  EXPECT_GT(accepted, kRounds / 20);  // the mutations keep enough descriptors valid to reach AccessCheck
}

TEST_F(ParserFuzz, Acls) {
  PSID everyone = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"WD", &everyone));
  for (int round = 0; round < kRounds; ++round) {
    std::vector<BYTE> bytes = seeds_[rng_() % seeds_.size()];
    bytes.erase(bytes.begin(), bytes.begin() + 20);  // SACL or DACL first
    bytes.resize(std::min<size_t>(bytes.size(), 4 * (2 + rng_() % 16)));
    for (int i = 0, n = rng_() % 4; i < n && !bytes.empty(); ++i) bytes[rng_() % bytes.size()] = static_cast<BYTE>(rng_());
    // The ACL's own size is what the unbounded calls trust: keep it within the block.
    if (bytes.size() >= 4) {
      const WORD size = static_cast<WORD>(std::min<size_t>(bytes.size(), bytes[2] | bytes[3] << 8));
      bytes[2] = static_cast<BYTE>(size), bytes[3] = static_cast<BYTE>(size >> 8);
    }
    if (bytes.size() < sizeof(ACL)) continue;
    Block block(bytes);
    auto* acl = reinterpret_cast<PACL>(block.data.get());
    if (!IsValidAcl(acl)) continue;
    ACL_SIZE_INFORMATION info{};
    ASSERT_TRUE(GetAclInformation(acl, &info, sizeof info, AclSizeInformation));
    EXPECT_LE(info.AclBytesInUse, acl->AclSize);
    for (DWORD i = 0; i < info.AceCount; ++i) {
      void* ace = nullptr;
      ASSERT_TRUE(GetAce(acl, i, &ace));
    }
    AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ, everyone);
    EXPECT_TRUE(IsValidAcl(acl));
  }
  FreeSid(everyone);
}

TEST_F(ParserFuzz, DescriptorAndSidText) {
  const char16_t* pieces[] = {u"O:", u"G:", u"D:", u"S:", u"(", u")", u";", u"A", u"D", u"AU", u"OI", u"CI", u"IO",
                              u"GA", u"GR", u"0x", u"1F", u"WD", u"BA", u"SY", u"S-1-", u"5-", u"32-", u"544",
                              u"P", u"AI", u"NO_ACCESS_CONTROL", u"-", u"x", u"99999999999", u"\u00e9"};
  for (int round = 0; round < kRounds; ++round) {
    std::u16string text;
    for (int i = 0, n = rng_() % 14; i < n; ++i) text += pieces[rng_() % std::size(pieces)];
    PSECURITY_DESCRIPTOR sd = nullptr;
    ULONG size = 0;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd, &size)) {
      EXPECT_TRUE(RtlValidRelativeSecurityDescriptor(sd, size, 0)) << WideToUtf8(text);
      LocalFree(sd);
    }
    PSID sid = nullptr;
    if (ConvertStringSidToSidW(text.c_str(), &sid)) {
      EXPECT_TRUE(IsValidSid(sid)) << WideToUtf8(text);
      LocalFree(sid);
    }
  }
}

}  // namespace
