// A work item's parameters become the program's arguments by the platform's quoting rules, with no shell.
#include <Scheduler/CommandLine.h>

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, SplitTable) {
  const struct {
    const char16_t* line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"", {}},
      {u"   \t ", {}},
      {u"-backup  Main\tD:\\Save", {u"-backup", u"Main", u"D:\\Save"}},
      {u"\"two words\" x", {u"two words", u"x"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"x\\\"y", {u"x\"y"}},
      {u"x\\\\\"y z\"", {u"x\\y z"}},
      {u"C:\\dir\\ \\\\", {u"C:\\dir\\", u"\\\\"}},
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},
      {u"$(reboot) ; rm -rf / | `x`", {u"$(reboot)", u";", u"rm", u"-rf", u"/", u"|", u"`x`"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)));
    EXPECT_EQ(c.args, CvSplitCommandLine(c.line));
  }
}

}  // namespace
