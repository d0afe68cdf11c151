#include "EventFixture.h"

#include <syslog.h>

namespace {

// Under CaptureStderr, stderr is a file, not a terminal: only $CORVANA_DEBUG_OUTPUT sends text there.
class DebugOutputTest : public EventLogTest {
 protected:
  void TearDown() override {
    unsetenv("CORVANA_DEBUG_OUTPUT");
    EventLogTest::TearDown();
  }
};

TEST_F(DebugOutputTest, GoesToStderrOrSyslog) {
  struct Case {
    const char* name;
    const char* setting;  // null: unset
    bool wide;
    std::string stderrText;
    std::vector<std::string> syslogLines;
  } cases[] = {
      {"forced, wide", "1", true, "tr\xc3\xa4" "ce\n", {}},
      {"forced, narrow", "yes", false, "tr\xc3\xa4" "ce\n", {}},
      {"unset", nullptr, true, "", {"tr\xc3\xa4" "ce"}},
      {"set but empty", "", false, "", {"tr\xc3\xa4" "ce"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Captured().clear();
    if (c.setting) {
      setenv("CORVANA_DEBUG_OUTPUT", c.setting, 1);
    } else {
      unsetenv("CORVANA_DEBUG_OUTPUT");
    }
    SetLastError(ERROR_ACCESS_DENIED);
    ::testing::internal::CaptureStderr();
    if (c.wide) {
      OutputDebugStringW(u"tr\u00e4ce\n");
    } else {
      OutputDebugStringA("tr\xc3\xa4" "ce\n");
    }
    OutputDebugStringW(nullptr);
    OutputDebugStringA("");
    EXPECT_EQ(c.stderrText, ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    std::vector<std::string> lines;
    for (const SyslogEntry& e : Syslog()) {
      EXPECT_EQ(LOG_DAEMON | LOG_DEBUG, e.priority);
      lines.push_back(e.line);
    }
    EXPECT_EQ(c.syslogLines, lines);
  }
}

}  // namespace
