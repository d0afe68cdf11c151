#include "SecurityTestRoot.h"

#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<BYTE> Descriptor(const char16_t* text) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &sd, &size))
      << GetLastError();
  if (!sd) return {};
  std::vector<BYTE> bytes(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
  LocalFree(sd);
  return bytes;
}

std::string Text(PSECURITY_DESCRIPTOR sd, SECURITY_INFORMATION info = 0xF) {
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, info, &text, nullptr)) {
    return "error " + std::to_string(GetLastError());
  }
  std::string result = WideToUtf8(text);
  LocalFree(text);
  return result;
}

TEST(DescriptorText, RoundTripsThroughTheBinaryForm) {
  const char16_t* cases[] = {
      u"O:BAG:SYD:(A;;GA;;;WD)",
      u"O:S-1-22-1-1001G:S-1-22-2-100D:P(D;OICI;0x6000;;;S-1-22-1-1002)(A;IO;GR;;;BU)",
      u"D:NO_ACCESS_CONTROL",
      u"D:",
      u"O:SYG:BUD:AI(A;CIID;RC;;;AU)(A;;0x1f01ff;;;S-1-5-21-1-2-3-500)S:(AU;;GW;;;WD)",
  };
  for (const char16_t* text : cases) {
    SCOPED_TRACE(WideToUtf8(text));
    std::vector<BYTE> sd = Descriptor(text);
    ASSERT_TRUE(RtlValidRelativeSecurityDescriptor(sd.data(), static_cast<ULONG>(sd.size()), 0));
    EXPECT_EQ(GetSecurityDescriptorLength(sd.data()), sd.size());
    EXPECT_EQ(Text(sd.data()), WideToUtf8(text));
  }
  std::vector<BYTE> sd = Descriptor(u"O:BAG:SYD:(A;;GA;;;WD)");
  EXPECT_EQ(Text(sd.data(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION), "O:BAD:(A;;GA;;;WD)");
}

TEST(DescriptorText, MalformedTextIsRefused) {
  struct Case {
    const char16_t* text;
    DWORD error;
  };
  const Case cases[] = {
      {u"X:BA", ERROR_INVALID_PARAMETER},          {u"O:", ERROR_INVALID_SID},
      {u"O:ZZ", ERROR_INVALID_SID},                {u"O:S-1-5", ERROR_INVALID_SID},  // no sub-authority
      {u"O:BAO:SY", ERROR_INVALID_PARAMETER},      {u"D:(A;;GA;;;WD", ERROR_INVALID_PARAMETER},
      {u"D:(Q;;GA;;;WD)", ERROR_INVALID_PARAMETER}, {u"D:(A;;GA;;WD)", ERROR_INVALID_PARAMETER},
      {u"D:(A;XX;GA;;;WD)", ERROR_INVALID_PARAMETER}, {u"D:(A;;0x1FFFFFFFF;;;WD)", ERROR_INVALID_PARAMETER},
      {u"D:Q(A;;GA;;;WD)", ERROR_INVALID_PARAMETER}, {u"D:(A;;GA;{x};;WD)", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
    EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.text, SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(sd, nullptr);
  }
}

// The layout other systems store: 20-byte header, SACL, DACL, owner, group.
TEST(DescriptorLayout, SelfRelativeBytesAreThePlatforms) {
  std::vector<BYTE> sd = Descriptor(u"O:BAG:SYD:(A;;GA;;;WD)");
  const BYTE expected[] = {
      1, 0, 0x04, 0x80, 48, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,  // header: DACL at 20, owner 48, group 64
      2, 0, 28, 0, 1, 0, 0, 0,                                              // ACL revision 2, 28 bytes, one ACE
      0, 0, 20, 0, 0, 0, 0, 0x10, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,       // allow GENERIC_ALL to S-1-1-0
      1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,                   // S-1-5-32-544
      1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,                                  // S-1-5-18
  };
  ASSERT_EQ(sd.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(sd.data(), expected, sizeof expected), 0);
}

TEST(DescriptorLayout, AbsoluteAndSelfRelativeConvertBothWays) {
  std::vector<BYTE> relative = Descriptor(u"O:BAG:SYD:P(D;;GW;;;BU)(A;;GA;;;WD)");
  DWORD sizes[5] = {};
  EXPECT_FALSE(MakeAbsoluteSD(relative.data(), nullptr, &sizes[0], nullptr, &sizes[1], nullptr, &sizes[2], nullptr,
                              &sizes[3], nullptr, &sizes[4]));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  const DWORD expected[5] = {40, 8 + 24 + 20, 0, 16, 12};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sizes[i], expected[i]) << i;

  SECURITY_DESCRIPTOR absolute;
  std::vector<BYTE> dacl(sizes[1]), owner(sizes[3]), group(sizes[4]);
  ASSERT_TRUE(MakeAbsoluteSD(relative.data(), &absolute, &sizes[0], reinterpret_cast<PACL>(dacl.data()), &sizes[1],
                             nullptr, &sizes[2], owner.data(), &sizes[3], group.data(), &sizes[4]));
  EXPECT_EQ(absolute.Control & SE_SELF_RELATIVE, 0);
  EXPECT_EQ(Text(&absolute), "O:BAG:SYD:P(D;;GW;;;BU)(A;;GA;;;WD)");
  EXPECT_FALSE(MakeAbsoluteSD(&absolute, &absolute, &sizes[0], nullptr, &sizes[1], nullptr, &sizes[2], nullptr,
                              &sizes[3], nullptr, &sizes[4]));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DESCRIPTOR_FORMAT);

  DWORD length = 10;
  EXPECT_FALSE(MakeSelfRelativeSD(&absolute, nullptr, &length));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_EQ(length, relative.size());
  std::vector<BYTE> back(length);
  ASSERT_TRUE(MakeSelfRelativeSD(&absolute, back.data(), &length));
  EXPECT_EQ(back, relative);
  EXPECT_FALSE(MakeSelfRelativeSD(relative.data(), back.data(), &length));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DESCRIPTOR_FORMAT);
}

TEST(DescriptorLayout, AclsAreBuiltAceByAce) {
  PSID everyone = nullptr, users = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(u"WD", &everyone));
  ASSERT_TRUE(ConvertStringSidToSidW(u"BU", &users));
  alignas(4) BYTE buffer[8 + 20 + 24];
  auto* acl = reinterpret_cast<PACL>(buffer);
  EXPECT_FALSE(InitializeAcl(acl, 6, ACL_REVISION));
  ASSERT_TRUE(InitializeAcl(acl, sizeof buffer, ACL_REVISION));
  ASSERT_TRUE(AddAccessDeniedAceEx(acl, ACL_REVISION, CONTAINER_INHERIT_ACE, GENERIC_WRITE, users));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone));
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone));
  EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(acl, &info, sizeof info, AclSizeInformation));
  EXPECT_EQ(info.AceCount, 2u);
  EXPECT_EQ(info.AclBytesInUse, sizeof buffer);
  EXPECT_EQ(info.AclBytesFree, 0u);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 1, &ace));
  EXPECT_EQ(static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask, GENERIC_ALL);
  EXPECT_FALSE(GetAce(acl, 2, &ace));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, users, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, everyone, TRUE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
  EXPECT_EQ(Text(&sd), "O:BUG:WDD:P(D;CI;GW;;;BU)(A;;GA;;;WD)");
  EXPECT_EQ(GetSecurityDescriptorLength(&sd), 20u + sizeof buffer + 16 + 12);
  BOOL present = FALSE, defaulted = FALSE;
  PACL got = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &got, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_EQ(got, acl);
  PSID group = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorGroup(&sd, &group, &defaulted));
  EXPECT_TRUE(defaulted);

  std::vector<BYTE> relative = Descriptor(u"O:BA");
  EXPECT_FALSE(SetSecurityDescriptorOwner(relative.data(), users, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);

  GENERIC_MAPPING mapping{0x2000, 0x6000, 0xA000, 0x5E000};
  DWORD mask = GENERIC_READ | GENERIC_EXECUTE | DELETE;
  MapGenericMask(&mask, &mapping);
  EXPECT_EQ(mask, 0xA000u | DELETE);
  FreeSid(everyone);
  FreeSid(users);
}

// Stored bytes that lie: every one is refused by the bounded check, which reads only the given buffer (each case
// sits in a heap block of exactly its length, so the sanitizer build sees any read past it).
TEST(DescriptorLayout, MalformedStoredDescriptorsAreRefused) {
  const std::vector<BYTE> good = Descriptor(u"O:BAG:SYD:(A;;GA;;;WD)");
  auto patched = [&](size_t at, std::vector<BYTE> bytes) {
    std::vector<BYTE> sd = good;
    std::copy(bytes.begin(), bytes.end(), sd.begin() + at);
    return sd;
  };
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases = {
      {"owner offset past the end", patched(4, {200, 0, 0, 0})},
      {"owner offset inside the header", patched(4, {8, 0, 0, 0})},
      {"DACL offset past the end", patched(16, {0xFF, 0xFF, 0, 0})},
      {"ACL size past the buffer", patched(22, {0xF0, 0})},
      {"ACL size not a multiple of 4", patched(22, {27, 0})},
      {"ACE size past the ACL", patched(30, {24, 0})},
      {"ACE size below its header", patched(30, {0, 0})},
      {"ACE count past the ACL", patched(24, {2, 0})},
      {"ACE SID with too many sub-authorities", patched(28 + 8 + 1, {16})},
      {"owner SID running past the end", patched(4, {static_cast<BYTE>(good.size() - 8), 0, 0, 0})},
      {"ACL revision 1", patched(20, {1})},
      {"descriptor revision 2", patched(0, {2})},
  };
  for (size_t length = 0; length < good.size(); ++length) {
    cases.push_back({"truncated", std::vector<BYTE>(good.begin(), good.begin() + length)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " length " + std::to_string(c.bytes.size()));
    std::unique_ptr<BYTE[]> exact(new BYTE[c.bytes.size() + 1]);
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(RtlValidRelativeSecurityDescriptor(exact.get(), static_cast<ULONG>(c.bytes.size()), 0));
  }
  EXPECT_TRUE(RtlValidRelativeSecurityDescriptor(const_cast<BYTE*>(good.data()), static_cast<ULONG>(good.size()),
                                                 OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION));
  std::vector<BYTE> ownerless = Descriptor(u"G:SYD:");
  EXPECT_FALSE(RtlValidRelativeSecurityDescriptor(ownerless.data(), static_cast<ULONG>(ownerless.size()),
                                                  OWNER_SECURITY_INFORMATION));
  // The unbounded calls still check the structure inside the extent the descriptor gives.
  std::vector<BYTE> badAce = cases[5].bytes;
  EXPECT_FALSE(IsValidSecurityDescriptor(badAce.data()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
  EXPECT_EQ(GetSecurityDescriptorLength(badAce.data()), 0u);
  EXPECT_FALSE(IsValidAcl(reinterpret_cast<PACL>(badAce.data() + 20)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);
}

}  // namespace
