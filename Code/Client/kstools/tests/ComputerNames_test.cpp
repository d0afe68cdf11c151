// Naming and comparing computers: this computer is "VaultA" (NetBIOS) and "vaulta-host.example.test" (DNS).
#include <KsTools/KsToolsConnection.h>

#include "VaultComputers.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The text of a BSTR the caller owns, freed.
std::u16string Owned(BSTR text) {
  BStr owner;
  owner.Attach(text);
  return owner.Get() ? owner.Get() : u"";
}

class ComputerNamesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kstools_test::NameThisComputer("VaultA", "vaulta-host", "example.test")); }
  CvTempStateRoot root_;
};

TEST_F(ComputerNamesTest, NamesDenoteTheSameComputerByTheRules) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {nullptr, nullptr, true},
      {u"", nullptr, true},
      {u"vaulta", nullptr, true},                        // this computer's NetBIOS name in any case
      {u"VaultA", u"", true},
      {nullptr, u"VAULTA-HOST.EXAMPLE.TEST", true},      // its DNS name, against an empty name only
      {u"vaulta-host.example.test", u"VAULTA", false},   // two given names are compared literally
      {u"VaultB", u"vaultb", true},
      {u"VaultB", nullptr, false},
      {u"vaulta-host", nullptr, false},                  // the host name alone is neither form
      // Different non-ASCII names stay different (no narrow code page in between).
      {u"\u0141ODZ", u"\u015AODZ", false},
      {u"\u00E4rzte", u"\u00C4RZTE", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.a ? c.a : u"<null>") + " / " + WideToUtf8(c.b ? c.b : u"<null>"));
    EXPECT_EQ(c.same, KsIsSameComputer(c.a, c.b));
    EXPECT_EQ(c.same, KsIsSameComputer(c.b, c.a));
  }
}

TEST_F(ComputerNamesTest, NormalisedNamesAreUpperCasedAndAnEmptyNameIsThisComputer) {
  const std::u16string longName(300, u'x');
  const std::string longNormalised(260, 'X');
  struct Case {
    const char16_t* name;
    BOOL useDns;
    std::string normalised;
  } cases[] = {
      {nullptr, FALSE, "VAULTA"},
      {u"", TRUE, "VAULTA-HOST.EXAMPLE.TEST"},
      {u"far-Away", FALSE, "FAR-AWAY"},
      {u"far-Away", TRUE, "FAR-AWAY"},
      {u"\u00e4rzte", FALSE, "\xC3\x84RZTE"},
      {longName.c_str(), FALSE, longNormalised},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalised);
    char buffer[KS_COMPUTER_NAME_BUFFER];
    std::memset(buffer, '?', sizeof buffer);
    EXPECT_NE(0, KsNormalizeComputerName(c.name, buffer, c.useDns));
    EXPECT_EQ(c.normalised, std::string(buffer));
    EXPECT_EQ('\0', buffer[KS_COMPUTER_NAME_BUFFER - 1]);
  }
}

TEST_F(ComputerNamesTest, DisplayNameIsTheGivenNameOrThisComputersDnsName) {
  EXPECT_EQ(u"VaultB", Owned(KsGetComputerDisplayName(u"VaultB")));
  EXPECT_EQ(u"vaulta-host.example.test", Owned(KsGetComputerDisplayName(u"")));
  EXPECT_EQ(u"vaulta-host.example.test", Owned(KsLocalComputerDisplayName()));
}

}  // namespace
