// The progress line: the percent for a table of reports, on a terminal and into a file.
#include <ConsoleTools/ConsoleProgressLine.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(ConsoleProgressLineTest, ThePercentIsBoundedAndNeverOverflows) {
  struct Case {
    LONG low, high, position, percent;
  } cases[] = {
      {0, 200, 50, 25},
      {0, 200, 300, 100},
      {0, 200, 0, 0},
      {0, 100000000, 50000000, 50},  // position x 100 lies beyond 32 bits
      {0, INT32_MAX, INT32_MAX, 100},
      {0, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " of " + std::to_string(c.high));
    EXPECT_EQ(c.percent, ConsoleProgressLine::Percent(c.low, c.high, c.position));
  }
}

TEST(ConsoleProgressLineTest, ATerminalLineIsRewrittenAndAFileGetsEachStepOnce) {
  std::string terminal, file;
  ConsoleProgressLine onTerminal(true, [&](const std::string& s) { terminal += s; });
  ConsoleProgressLine intoFile(false, [&](const std::string& s) { file += s; });
  const std::string blank = std::string(30, ' ') + "\r";
  struct Report {
    LONG high, position;
  } reports[] = {{0, 0}, {200, 50}, {200, 50}, {200, 300}, {-1, 1}, {-1, 2}};
  for (const Report& r : reports) {
    EXPECT_EQ(0, onTerminal.Report(0, r.high, r.position));
    EXPECT_EQ(0, intoFile.Report(0, r.high, r.position));
  }
  EXPECT_EQ(blank + "In progress... " + blank + "25% complete..." + blank + "25% complete..." + blank +
                "100% complete..." + blank + "/" + blank + "-",
            terminal);
  EXPECT_EQ("In progress... \n25% complete...\n100% complete...\nWorking...\n", file);
}

}  // namespace
