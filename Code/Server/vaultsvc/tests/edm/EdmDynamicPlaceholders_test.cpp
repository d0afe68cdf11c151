// The dynamic placeholders of filter and default values replaced with the values of a real section: the user's name
// in its place, the section's moment, the current time and today's date with a day offset.
#include "CKSError.h"
#include "EdmTestModel.h"
#include "edm/KsDynamicPlaceholders.h"
#include "KsVaultTest.h"

#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

class EdmDynamicPlaceholdersTest : public KsVaultTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsVaultTest::SetUp());
    ASSERT_EQ(S_OK, OpenSection(section_));
    ASSERT_EQ(S_OK, section_->get_User(&user_));
    ASSERT_EQ(S_OK, section_->get_MomentDate(&moment_));
  }
  void TearDown() override {
    section_.Reset();
    KsVaultTest::TearDown();
  }
  DATE Today(OLECHAR sign, LONG days) {
    DATE date = 0;
    EXPECT_EQ(S_OK, error_.GetCurrentDate(sign, days, &date));
    return date;
  }
  static DATE Now() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    DATE date = 0;
    CvFileTimeToDate(now, &date);
    return date;
  }
  ComPtr<IKSSection> section_;
  BStr user_;
  DATE moment_ = 0;
  CKSError error_;
};

TEST_F(EdmDynamicPlaceholdersTest, TextsAreReplacedByTheirValues) {
  const std::u16string user(user_.View());
  struct Case {
    const char16_t* text;
    std::optional<std::u16string> replacedText;  // the value stays text
    std::optional<DATE> date;                    // the value becomes a date
  };
  const Case cases[] = {
      {u"%currentuser%", user, {}},
      {u"Owner: %CURRENTUSER%, again %CurrentUser%.", u"Owner: " + user + u", again " + user + u".", {}},
      {u"50% of %CURRENTUSER%", u"50% of " + user, {}},  // a '%' before the placeholder is text
      {u"%CURRENTUSER% %CURRENTDATE%", user + u" %CURRENTDATE%", {}},
      {u"%CurrentDate%", {}, Today(0, 0)},
      {u"%CURRENTDATE% + 3", {}, Today(u'+', 3)},
      {u"%CURRENTDATE%\t-\t2", {}, Today(u'-', 2)},
      {u"%CURRENTDATE% 7", {}, Today(0, 0)},  // no sign: no offset
      {u"due %CURRENTDATE%+1", {}, Today(u'+', 1)},
      {u"100%", u"100%", {}},
      {u"%CURRENT%", u"%CURRENT%", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    VariantValue value(c.text);
    ASSERT_EQ(S_OK, edm::KsExpandDynamicPlaceholders(&error_, section_.Get(), value.Ptr()));
    if (c.replacedText) {
      ASSERT_EQ(VT_BSTR, value.Type());
      EXPECT_EQ(*c.replacedText, std::u16string(value.Get().bstrVal, SysStringLen(value.Get().bstrVal)));
    } else {
      ASSERT_EQ(VT_DATE, value.Type());
      EXPECT_EQ(*c.date, value.Get().date);
    }
  }
  // The present moment of the section and of this computer, read before and after.
  const DATE before = Now();
  VariantValue now(u"%CURRENTREALDATETIME%");
  ASSERT_EQ(S_OK, edm::KsExpandDynamicPlaceholders(nullptr, section_.Get(), now.Ptr()));
  ASSERT_EQ(VT_DATE, now.Type());
  EXPECT_LE(before, now.Get().date);
  EXPECT_GE(Now(), now.Get().date);
  VariantValue moment(u"%CURRENTDATETIME%");
  ASSERT_EQ(S_OK, edm::KsExpandDynamicPlaceholders(nullptr, section_.Get(), moment.Ptr()));
  ASSERT_EQ(VT_DATE, moment.Type());
  DATE after = 0;
  ASSERT_EQ(S_OK, section_->get_MomentDate(&after));
  EXPECT_LE(moment_, moment.Get().date);
  EXPECT_GE(after, moment.Get().date);
}

TEST_F(EdmDynamicPlaceholdersTest, FailuresLeaveTheValueAsItWas) {
  struct Case {
    const char16_t* text;
    bool withSection;
    HRESULT expected;
  };
  const Case cases[] = {
      {u"%CURRENTDATE% + 99999999999", true, E_INVALIDARG},
      {u"%CURRENTUSER%", false, E_UNEXPECTED},
      {u"%CURRENTDATETIME%", false, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    VariantValue value(c.text);
    EXPECT_EQ(c.expected,
              edm::KsExpandDynamicPlaceholders(&error_, c.withSection ? section_.Get() : nullptr, value.Ptr()));
    ASSERT_EQ(VT_BSTR, value.Type());
    EXPECT_EQ(std::u16string(c.text), value.Get().bstrVal);
  }
  VariantValue number(LONG{5});
  EXPECT_EQ(S_OK, edm::KsExpandDynamicPlaceholders(&error_, nullptr, number.Ptr()));
  EXPECT_EQ(VT_I4, number.Type());
  EXPECT_EQ(E_POINTER, edm::KsExpandDynamicPlaceholders(&error_, section_.Get(), nullptr));
}

}  // namespace
