// The command line of the console programs, as a table of command lines and what they give.
#include <ConsoleTools/ConsoleArguments.h>

#include <Base/Utf.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::u16string> words;  // after the program's name
  bool usage;
  const char16_t* computer;          // null: this computer
  std::vector<std::u16string> positionals;
};

std::string Describe(const Case& c) {
  std::string text;
  for (const auto& w : c.words) text += WideToUtf8(w) + " ";
  return text;
}

TEST(ConsoleArgumentsTest, CommandLinesGiveTheirComputerAndPositionalsOrTheUsage) {
  const ConsoleArgumentRules rules{2, 5, 1};  // one to four arguments, at least one positional
  const Case cases[] = {
      {{u"Main"}, false, nullptr, {u"Main"}},
      {{u"M:", u"Main"}, false, nullptr, {u"Main"}},               // "M:" alone: this computer, not a positional
      {{u"m:VaultB", u"Main", u"x"}, false, u"VaultB", {u"Main", u"x"}},  // lower-case m accepted
      {{u"M:VaultB"}, true, nullptr, {}},                          // no positional left
      {{u"/?"}, true, nullptr, {}},
      {{u"-h", u"Main"}, true, nullptr, {}},
      {{u"/Help"}, true, nullptr, {}},
      {{u"--help"}, true, nullptr, {}},
      {{u"-x"}, false, nullptr, {u"-x"}},                          // any other dash word is a positional
      {{}, true, nullptr, {}},                                     // too few arguments
      {{u"a", u"b", u"c", u"d", u"e"}, true, nullptr, {}},         // too many
      {{u"Main:"}, false, nullptr, {u"Main:"}},                    // only "M:" names a computer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    std::vector<std::u16string> words{u"probe"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto parsed = ConsoleArguments::Parse(words, rules);
    ASSERT_EQ(c.usage, !parsed.has_value());
    if (!parsed) continue;
    EXPECT_EQ(c.computer ? std::u16string(c.computer) : std::u16string(u"<this>"),
              parsed->Computer() ? std::u16string(parsed->Computer()) : std::u16string(u"<this>"));
    ASSERT_EQ(c.positionals.size(), parsed->PositionalCount());
    for (size_t i = 0; i < c.positionals.size(); ++i) EXPECT_EQ(c.positionals[i], parsed->Positional(i + 1));
    EXPECT_EQ(nullptr, parsed->Positional(c.positionals.size() + 1));
  }
}

TEST(ConsoleArgumentsTest, ArgumentsBeyondTheSixthAreIgnored) {
  std::vector<std::u16string> words{u"probe", u"1", u"2", u"3", u"4", u"5", u"6", u"7"};
  const auto parsed = ConsoleArguments::Parse(words, {1, 10, 0});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(6u, parsed->PositionalCount());
  EXPECT_EQ(std::u16string(u"6"), parsed->Positional(6));
}

}  // namespace
