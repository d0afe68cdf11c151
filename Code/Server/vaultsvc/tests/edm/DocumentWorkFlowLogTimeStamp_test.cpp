// The time stamp of workflow log entries: which stored format is taken, and how a format is applied.
#include "CKSError.h"
#include "EdmTestModel.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsLogTimeStamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace edm;

TEST(LogTimeStamp, AStoredFormatIsTakenOnlyWithAPercentAndAtMost63Characters) {
  const std::u16string longest = u"%Y" + std::u16string(61, u'x');
  struct Case {
    const char* what;
    const char16_t* stored;
    std::u16string expected;
  } cases[] = {
      {"none", nullptr, kDefaultLogTimeStampFormat},
      {"empty", u"", kDefaultLogTimeStampFormat},
      {"no conversion", u"yesterday", kDefaultLogTimeStampFormat},
      {"the year", u"%Y", u"%Y"},
      {"63 characters", longest.c_str(), longest},
      {"64 characters", (longest + u"x").c_str(), kDefaultLogTimeStampFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, KsLogTimeStampFormatOf(c.stored));
  }
}

TEST(LogTimeStamp, AFormatIsAppliedOrRefusedWithItsReason) {
  EdmTestLoadMessages();
  std::tm time{};
  time.tm_year = 2026 - 1900;
  time.tm_mon = 11;
  time.tm_mday = 13;
  time.tm_hour = 21;
  ComPtr<EdmTestModel> model;
  model.Attach(new EdmTestModel());
  CKSError& error = model->Error();  // the vault server's messages
  std::u16string stamp;
  ASSERT_EQ(S_OK, KsFormatLogTimeStamp(error, u"%Y", time, &stamp));
  EXPECT_EQ(u"2026", stamp);
  ASSERT_EQ(S_OK, KsFormatLogTimeStamp(error, u"%d.%m.%Y %H h", time, &stamp));
  EXPECT_EQ(u"13.12.2026 21 h", stamp);
  // A conversion the C library does not know names the format.
  EXPECT_EQ(KSEDM_E_INVALID_TIMESTAMPFORMAT, KsFormatLogTimeStamp(error, u"%Q at %H", time, &stamp));
  EXPECT_NE(std::u16string::npos, EdmDescription(error).find(u"'%Q at %H'")) << WideToUtf8(EdmDescription(error));
  EXPECT_EQ(u"", stamp);
  // A stamp longer than 63 characters is no stamp.
  EXPECT_EQ(E_UNEXPECTED, KsFormatLogTimeStamp(error, u"%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y", time, &stamp));
}

}  // namespace
