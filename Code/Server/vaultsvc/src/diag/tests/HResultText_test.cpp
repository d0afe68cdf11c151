// The texts that describe HRESULTs in the server's diagnostics, and the name table behind them.
#include "diag/KsHResultNames.h"
#include "diag/KsHResultText.h"

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <gtest/gtest.h>

#include <map>

namespace {

class HResultTextTest : public ::testing::Test {
 protected:
  CvTempStateRoot root_;
};

TEST_F(HResultTextTest, NamedUnnamedAndSystemCodes) {
  struct Case {
    HRESULT code;
    bool withMessage;
    const char* expected;
  };
  const Case cases[] = {
      // A named code gets its name and nothing of the system's text.
      {static_cast<HRESULT>(0x80042035), true, "KSEDM_E_ALREADYOPENED (HRESULT 0x80042035)"},
      {static_cast<HRESULT>(0x80041000), false, "KSOM_E_SERVERBUSY (HRESULT 0x80041000)"},
      {static_cast<HRESULT>(0x80040205), true, "E_KSCI_CONNECTED (HRESULT 0x80040205)"},
      {static_cast<HRESULT>(0x800406E7), true, "KSCI_E_UNEXPECTED (HRESULT 0x800406e7)"},
      // Neither named nor known to the system: only the hexadecimal form.
      {static_cast<HRESULT>(0x8004FFF0), true, "HRESULT 0x8004fff0"},
      {static_cast<HRESULT>(0x8004FFF0), false, "HRESULT 0x8004fff0"},
      // A Win32 code without the message: its number and the hexadecimal form.
      {static_cast<HRESULT>(0x80070005), false, "System Error=5 (HRESULT 0x80070005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, WideToUtf8(KsFormatHResult(c.code, c.withMessage)));
  }
}

TEST_F(HResultTextTest, Win32CodeWithMessageCarriesTheSystemText) {
  const std::string systemText = WideToUtf8(KsFormatMessageText(static_cast<HRESULT>(0x80070005), 0));
  ASSERT_FALSE(systemText.empty());
  EXPECT_EQ(std::string::npos, systemText.find_last_of("\r\n")) << "trailing line breaks are removed";
  EXPECT_EQ("System Error=5; " + systemText + " (HRESULT 0x80070005)",
            WideToUtf8(KsFormatHResult(static_cast<HRESULT>(0x80070005), true)));
}

TEST_F(HResultTextTest, NameTableHoldsEachCodeOnceAndFindsEveryRecord) {
  size_t count = 0;
  const KsHResultName* records = KsHResultNameRecords(&count);
  ASSERT_GT(count, 500u);
  std::map<LONG, std::u16string> byCode;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(WideToUtf8(records[i].name));
    EXPECT_TRUE(byCode.emplace(records[i].code, records[i].name).second) << "a code named twice";
    const char16_t* found = KsFindHResultName(static_cast<HRESULT>(records[i].code));
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(std::u16string(records[i].name), found);
  }
  // Codes between and beside the named ones are not found.
  EXPECT_EQ(nullptr, KsFindHResultName(static_cast<HRESULT>(0x80041040)));
  EXPECT_EQ(nullptr, KsFindHResultName(S_OK));
  EXPECT_EQ(nullptr, KsFindHResultName(static_cast<HRESULT>(0xFFFFFFFF)));
}

}  // namespace
