// Text, date and type utilities: trimming, name lists, account names, formatting into BSTRs, the current date
// for query parameters and the VARIANT types of property type codes.
#include "CKSError.h"
#include "KsErrorTable.h"
#include "KsText.h"

#include <gtest/gtest.h>

#include <Base/Time.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const OLECHAR* text) { return text ? WideToUtf8(text) : std::string("<null>"); }

class TextUtilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KsInitErrorTable(&table_, KsGetOwnModule()), S_OK);
    error_.SetErrorTable(&table_);
  }
  void TearDown() override {
    error_.Clear();
    SetErrorInfo(0, nullptr);
    KsFreeErrorTableTexts(&table_);
  }
  KsErrorTable table_;
  CKSError error_;
};

TEST(TrimBlanksTest, RemovesBlanksTabsAndOneFinalPeriod) {
  struct Case {
    const char16_t* text;
    const char* trimmed;  // null: no text left
    bool same;            // the argument itself comes back
  } cases[] = {
      {u" Report. ", "Report", false}, {u"...", "..", false},    {u"   ", nullptr, false},
      {u"Report", "Report", true},     {u"\tA b\t", "A b", false}, {u"", nullptr, false},
      {u".", nullptr, false},          {u"a. .", "a. ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    BStr text(c.text);
    BSTR trimmed = KsTrimBlanks(text.Get());
    EXPECT_EQ(Utf8(trimmed), c.trimmed ? std::string(c.trimmed) : std::string("<null>"));
    EXPECT_EQ(trimmed == text.Get(), c.same);
    if (trimmed && trimmed != text.Get()) {
      EXPECT_EQ(SysStringLen(trimmed), std::u16string(trimmed).size());
      SysFreeString(trimmed);
    }
  }
  EXPECT_EQ(KsTrimBlanks(nullptr), nullptr);
}

TEST_F(TextUtilitiesTest, NameListMatchesWholeTokensIgnoringCase) {
  struct Case {
    const char16_t* name;
    const char16_t* list;
    HRESULT hr;
    int inList;
  } cases[] = {
      {u"b", u"a*B*c", S_OK, 1},   {u"b", u"ab*c", S_OK, 0},   {u"ab", u"ab", S_OK, 1},
      {u"c", u"a**c*", S_OK, 1},   {u"", u"a**c", S_OK, 0},    {u"x", u"", S_OK, 0},
      {nullptr, u"a", E_INVALIDARG, 0}, {u"a", nullptr, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name) + " in " + Utf8(c.list));
    int inList = -1;
    EXPECT_EQ(KsIsNameInList(error_, c.name, c.list, &inList), c.hr);
    EXPECT_EQ(inList, c.inList);
  }
}

TEST_F(TextUtilitiesTest, SplitUserNameByBackslashOrAtSign) {
  struct Case {
    const char16_t* account;
    HRESULT hr;
    const char* domain;
    const char* user;
  } cases[] = {
      {u"CORP\\jdoe", S_OK, "CORP", "jdoe"},
      {u"jdoe@corp.example", S_OK, "corp.example", "jdoe"},
      {u"a@b\\c@d", S_OK, "a@b", "c@d"},  // the backslash decides
      {u"x\\y\\z", S_OK, "x\\y", "z"},      // the last backslash
      {u"jdoe", E_INVALIDARG, "<null>", "<null>"},
      {nullptr, E_POINTER, "<null>", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.account));
    BStr domain, user;
    EXPECT_EQ(error_.SplitUserName(c.account, &domain, &user), c.hr);
    EXPECT_EQ(Utf8(domain.Get()), c.domain);
    EXPECT_EQ(Utf8(user.Get()), c.user);
  }
}

TEST_F(TextUtilitiesTest, FormatStringGivesABstrOfTheTextsLength) {
  BStr text;
  ASSERT_EQ(error_.FormatString(u"%s_%d", &text, u"abc", 7), S_OK);
  EXPECT_EQ(Utf8(text.Get()), "abc_7");
  EXPECT_EQ(text.Length(), 5u);  // not the size estimate
  ASSERT_EQ(error_.FormatString(u"%ld%%", &text, 42), S_OK);
  EXPECT_EQ(Utf8(text.Get()), "42%");
  EXPECT_EQ(error_.FormatString(u"%n", &text), E_INVALIDARG);
  EXPECT_EQ(error_.FormatString(nullptr, &text), E_INVALIDARG);
  EXPECT_EQ(error_.FormatString(u"x", nullptr), E_POINTER);
}

TEST_F(TextUtilitiesTest, JoinPathWithinItsLimit) {
  BStr joined;
  ASSERT_EQ(error_.JoinPath(u"CORP", u"jdoe", &joined), S_OK);
  EXPECT_EQ(Utf8(joined.Get()), "CORP\\jdoe");
  std::u16string longUser(250, u'u');
  EXPECT_EQ(error_.JoinPath(u"CORP", longUser.c_str(), &joined), S_OK);  // 255 characters fit
  longUser += u'u';
  EXPECT_EQ(error_.JoinPath(u"CORP", longUser.c_str(), &joined), E_UNEXPECTED);
  EXPECT_EQ(error_.JoinPath(nullptr, u"jdoe", &joined), E_POINTER);
}

TEST_F(TextUtilitiesTest, PropertyTypesMapToVariantTypes) {
  const struct {
    LONG code;
    HRESULT hr;
    VARTYPE vt;
  } cases[] = {
      {1, S_OK, VT_BSTR},  {2, S_OK, VT_UI1},  {3, S_OK, VT_I2},   {4, S_OK, VT_I4},
      {5, S_OK, VT_R4},    {6, S_OK, VT_R8},   {7, S_OK, VT_BOOL}, {8, S_OK, VT_DATE},
      {9, S_OK, VT_CY},    {10, S_OK, 0x2011}, {11, S_OK, 0x2011}, {12, S_OK, 0x2011},
      {0, DISP_E_BADVARTYPE, VT_EMPTY}, {13, DISP_E_BADVARTYPE, VT_EMPTY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    VARTYPE vt = 0xFFFF;
    EXPECT_EQ(error_.PropertyTypeToVarType(c.code, &vt), c.hr);
    EXPECT_EQ(vt, c.vt);
  }
  VARTYPE vt = 0;
  error_.PropertyTypeToVarType(13, &vt);
  EXPECT_EQ(Utf8(error_.Description()), "Unsupported data type.");
}

// A zone one hour east of UTC without daylight time, and a frozen clock, for the date routines.
class DateTest : public TextUtilitiesTest {
 protected:
  void SetUp() override {
    TextUtilitiesTest::SetUp();
    const char* tz = getenv("TZ");
    hadTz_ = tz != nullptr;
    if (tz) oldTz_ = tz;
    setenv("TZ", "<+01>-1", 1);
    CvFreezeClockForTests(true);
  }
  void TearDown() override {
    CvFreezeClockForTests(false);
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1); else unsetenv("TZ");
    TextUtilitiesTest::TearDown();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(DateTest, LocalTimeToSystemTimeUsesTheCurrentZone) {
  SYSTEMTIME local{2026, 1, 0, 10, 12, 30, 0, 0};
  SYSTEMTIME utc{};
  ASSERT_EQ(error_.LocalTimeToSystemTime(&local, &utc), S_OK);
  EXPECT_EQ(utc.wDay, 10);
  EXPECT_EQ(utc.wHour, 11);
  EXPECT_EQ(utc.wMinute, 30);
}

TEST_F(DateTest, CurrentDateIsTheStartOfAUtcDayReadAsLocalTime) {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  DATE today = 0;
  ASSERT_TRUE(CvFileTimeToDate(now, &today));
  const double hour = 1.0 / 24;
  struct Case {
    OLECHAR sign;
    LONG days;
    DATE expected;
  } cases[] = {
      {u'-', 1, std::floor(today) - 1 - hour},  // 23:00 UTC two days back
      {u'+', 2, std::floor(today) + 2 - hour},
      {u'?', 5, std::floor(today) - hour},
      {u'-', 0, std::floor(today) - hour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(c.sign) << c.days);
    DATE date = 0;
    ASSERT_EQ(error_.GetCurrentDate(c.sign, c.days, &date), S_OK);
    EXPECT_NEAR(date, c.expected, 1e-6);
  }
}

}  // namespace
