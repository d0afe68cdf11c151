// Object identifiers in their 33-character text form, and the "\OML" key path helpers.
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsOmlKey.h"

#include <gtest/gtest.h>

#include <Base/Utf.h>

#include <string>

namespace {

std::string Format(const GUID& id) {
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  EXPECT_EQ(KsFormatObjectId(id, text), S_OK);
  return WideToUtf8(text);
}

TEST(ObjectIdTest, FormatsFourUpperCaseGroupsAndParsesThemBack) {
  struct Case {
    GUID id;
    const char* text;
  } cases[] = {
      {kKsFolderContainmentLink, "XC4800880716F11D1B47B000000000000"},
      {kKsSubContextLink, "X04750721ED4F11D0B37E000000000000"},
      {{0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
       "X0123456789ABCDEF0123456789ABCDEF"},
      {GUID_NULL, "X00000000000000000000000000000000"},
      {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "XFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = Format(c.id);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.size(), KS_OBJECT_ID_TEXT_LENGTH);
    GUID parsed{};
    ASSERT_EQ(KsParseObjectId(Utf8ToWide(text).c_str(), &parsed), S_OK);
    EXPECT_EQ(parsed, c.id);
  }
}

TEST(ObjectIdTest, ParserAcceptsOnlyTheExactForm) {
  const GUID expected = kKsFolderContainmentLink;
  struct Case {
    const char16_t* text;
    HRESULT hr;
  } cases[] = {
      {u"XC4800880716F11D1B47B000000000000", S_OK},
      {u"Xc4800880716f11d1b47b000000000000", S_OK},    // digits of either case
      {u"xC4800880716F11D1B47B000000000000", E_FAIL},  // lower-case "x"
      {u"XC4800880716F11D1B47B00000000000", E_FAIL},   // 32 characters
      {u"XC4800880716F11D1B47B0000000000000", E_FAIL}, // 34 characters
      {u"XC4800880716F11D1B47B00000000000G", E_FAIL},  // not a hexadecimal digit
      {u"X+4800880716F11D1B47B000000000000", E_FAIL},  // no signs inside a group
      {u"X C4800880716F11D1B47B00000000000", E_FAIL},
      {u"{C4800880-716F-11D1-B47B-000000000000}", E_FAIL},
      {u"", E_FAIL},
      {nullptr, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? WideToUtf8(c.text) : std::string("<null>"));
    GUID parsed = GUID_NULL;
    EXPECT_EQ(KsParseObjectId(c.text, &parsed), c.hr);
    EXPECT_EQ(parsed, c.hr == S_OK ? expected : GUID_NULL);  // untouched on failure
  }
  EXPECT_EQ(KsParseObjectId(u"XC4800880716F11D1B47B000000000000", nullptr), E_POINTER);
}

TEST(ObjectIdTest, Hex32WritesEightDigitsWithoutTerminator) {
  OLECHAR buffer[10] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#', 0};
  KsFormatHex32(buffer, 0x00ABCDEF);
  EXPECT_EQ(WideToUtf8(buffer), "00ABCDEF#");
}

TEST(OmlKeyTest, AppendsTheOmlKeyWithinTheBuffer) {
  OLECHAR buffer[KS_OML_KEY_PATH_LENGTH];
  EXPECT_EQ(KsCopyOmlKeyPath(buffer, u"Software\\Pellam\\Kestrane Crewline"), S_OK);
  EXPECT_EQ(KsAppendOmlKey(buffer), S_OK);
  EXPECT_EQ(WideToUtf8(buffer), "Software\\Pellam\\Kestrane Crewline\\OML");

  std::u16string longRoot(KS_OML_KEY_PATH_LENGTH - 3, u'a');
  EXPECT_EQ(KsCopyOmlKeyPath(buffer, longRoot.c_str()), S_OK);
  EXPECT_EQ(KsAppendOmlKey(buffer), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(buffer).size(), KS_OML_KEY_PATH_LENGTH - 1);  // cut, still terminated
}

}  // namespace
