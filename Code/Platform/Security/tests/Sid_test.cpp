#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Security/Sid.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A SID made by ConvertStringSidToSidW, freed with LocalFree.
struct TextSid {
  explicit TextSid(const char16_t* text) { ok = ConvertStringSidToSidW(text, &sid) != FALSE; }
  ~TextSid() { LocalFree(sid); }
  PSID sid = nullptr;
  bool ok = false;
};

std::u16string ToText(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return u"<error>";
  std::u16string result(text);
  LocalFree(text);
  return result;
}

}  // namespace

TEST(Sid, TextRoundTripsThroughTheBinaryLayout) {
  struct Case {
    const char16_t* text;
    std::vector<BYTE> bytes;
    const char16_t* canonical;  // null: same as text
  } cases[] = {
      {u"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, nullptr},
      {u"S-1-5-18", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, nullptr},
      {u"S-1-5-32-544", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}, nullptr},
      {u"S-1-22-1-4294967295", {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, nullptr},
      {u"S-1-5-0x12", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u"S-1-5-18"},
      {u"S-1-0x5-0X20-0x220", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}, u"S-1-5-32-544"},
      {u"S-1-0x123456789ABC-7", {1, 1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 7, 0, 0, 0}, u"S-1-0x123456789ABC-7"},
      {u"S-1-0x5-1", {1, 1, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0}, u"S-1-5-1"},
      {u"s-1-5-7", {1, 1, 0, 0, 0, 0, 0, 5, 7, 0, 0, 0}, u"S-1-5-7"},
      {u"SY", {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0}, u"S-1-5-18"},
      {u"BA", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}, u"S-1-5-32-544"},
      {u"wd", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, u"S-1-1-0"},
      {u"BO", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x27, 2, 0, 0}, u"S-1-5-32-551"},
      {u"PS", {1, 1, 0, 0, 0, 0, 0, 5, 10, 0, 0, 0}, u"S-1-5-10"},
      {u"OW", {1, 1, 0, 0, 0, 0, 0, 3, 4, 0, 0, 0}, u"S-1-3-4"},
      {u"HI", {1, 1, 0, 0, 0, 0, 0, 16, 0, 0x30, 0, 0}, u"S-1-16-12288"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    TextSid sid(c.text);
    ASSERT_TRUE(sid.ok);
    ASSERT_TRUE(IsValidSid(sid.sid));
    ASSERT_EQ(GetLengthSid(sid.sid), c.bytes.size());
    EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(sid.sid), static_cast<BYTE*>(sid.sid) + c.bytes.size()), c.bytes);
    EXPECT_EQ(ToText(sid.sid), c.canonical ? c.canonical : c.text);
  }
}

TEST(Sid, MalformedTextIsRefused) {
  const char16_t* bad[] = {u"",          u"S",          u"S-1",           u"S-2-5-18",        u"S-1-5-",
                           u"S-1--5",    u"S-1-5-x",    u"S-1-5-18 ",     u"S-1-5-4294967296", u"S-1-281474976710656",
                           u"S-1-0x-1",  u"XX",         u"S-1-5",         u"S-1-0",           u"S-1-5-0x",
                           u"S-1-5-0x100000000",         u"S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17"};
  for (const char16_t* text : bad) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    PSID sid = reinterpret_cast<PSID>(1);
    SetLastError(0);
    EXPECT_FALSE(ConvertStringSidToSidW(text, &sid));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    EXPECT_EQ(sid, nullptr);
  }
  TextSid most(u"S-1-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15");
  EXPECT_TRUE(most.ok);
}

TEST(Sid, AllocatedSidsCompareCopyAndExposeTheirParts) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                       0, &admins));
  EXPECT_EQ(ToText(admins), u"S-1-5-32-544");
  // The accessors clear the last error, as callers that test it after them expect.
  SetLastError(ERROR_INVALID_SID);
  EXPECT_EQ(*GetSidSubAuthorityCount(admins), 2);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  SetLastError(ERROR_INVALID_SID);
  EXPECT_EQ(*GetSidSubAuthority(admins, 1), DOMAIN_ALIAS_RID_ADMINS);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  SetLastError(ERROR_INVALID_SID);
  EXPECT_EQ(GetSidIdentifierAuthority(admins)->Value[5], 5);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetSidLengthRequired(2), GetLengthSid(admins));

  TextSid same(u"BA"), other(u"S-1-5-32-545");
  EXPECT_TRUE(EqualSid(admins, same.sid));
  EXPECT_FALSE(EqualSid(admins, other.sid));

  BYTE buffer[SECURITY_MAX_SID_SIZE] = {};
  SetLastError(0);
  EXPECT_FALSE(CopySid(GetLengthSid(admins) - 1, buffer, admins));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(CopySid(sizeof buffer, buffer, admins));
  EXPECT_TRUE(EqualSid(buffer, admins));
  EXPECT_EQ(FreeSid(admins), nullptr);

  PSID none = reinterpret_cast<PSID>(1);
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 0, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  EXPECT_EQ(none, nullptr);
}

TEST(Sid, InvalidSidsAreRecognised) {
  BYTE badRevision[] = {2, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  BYTE tooMany[8 + 4 * 16] = {1, 16, 0, 0, 0, 0, 0, 5};
  for (BYTE* sid : {badRevision, tooMany, static_cast<BYTE*>(nullptr)}) {
    EXPECT_FALSE(IsValidSid(sid));
    EXPECT_EQ(GetLengthSid(sid), 0u);
    LPWSTR text = nullptr;
    EXPECT_FALSE(ConvertSidToStringSidW(sid, &text));
  }
  BYTE good[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
  SetLastError(0);
  EXPECT_FALSE(EqualSid(good, badRevision));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}
