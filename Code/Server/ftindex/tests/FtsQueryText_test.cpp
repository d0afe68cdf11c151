// The match expressions built from search terms, and what they find in a real FTS5 index: whatever a user types
// stays plain words (no FTS5 operator, prefix, column filter or syntax error comes through).
#include "FtsIndexStore.h"
#include "FtsQueryText.h"

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BuildCase {
  const char* name;
  std::vector<FtsTerm> terms;
  std::string expected;
};

TEST(FtsQueryText, BuildsQuotedWordsAndPhrases) {
  const BuildCase cases[] = {
      {"one word", {{FtsField::kContent, u"budget", 0}}, "{body} : (\"budget\")"},
      {"words are all needed", {{FtsField::kMemo, u"  annual\tbudget ", 0}}, "{props} : (\"annual\" AND \"budget\")"},
      {"quoted span is a phrase", {{FtsField::kTextAndMemo, u"x \"annual budget\" y", 0}},
       "{name props} : (\"x\" AND \"annual budget\" AND \"y\")"},
      {"unclosed quote runs to the end", {{FtsField::kTextAndAll, u"a \"b c", 0}},
       "{name props body} : (\"a\" AND \"b c\")"},
      {"flag 0x20 makes one phrase", {{FtsField::kContent, u"annual \"budget\" plan", kFtsPhraseTerm}},
       "{body} : (\"annual budget plan\")"},
      {"operators are words", {{FtsField::kContent, u"a OR b NOT c AND d NEAR e", 0}},
       "{body} : (\"a\" AND \"OR\" AND \"b\" AND \"NOT\" AND \"c\" AND \"AND\" AND \"d\" AND \"NEAR\" AND \"e\")"},
      {"syntax characters stay inside strings", {{FtsField::kContent, u"NEAR(a b, 3) body:x ^y z* {name}:w", 0}},
       "{body} : (\"NEAR(a\" AND \"b,\" AND \"3)\" AND \"body:x\" AND \"^y\" AND \"z*\" AND \"{name}:w\")"},
      {"pieces without letters are dropped", {{FtsField::kContent, u"* - ( ) : + \"\" \" \" ok", 0}},
       "{body} : (\"ok\")"},
      {"every term must match", {{FtsField::kContent, u"a", 0}, {FtsField::kMemo, u"", 0}, {FtsField::kMemo, u"b", 0}},
       "{body} : (\"a\") AND {props} : (\"b\")"},
      {"nothing to search", {{FtsField::kContent, u" \"*\" ", 0}, {FtsField::kMemo, u"--", kFtsPhraseTerm}}, ""},
      {"letters of any script", {{FtsField::kContent, u"Größe 東京 ½", 0}},
       "{body} : (\"Größe\" AND \"東京\" AND \"½\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, FtsQueryText::Build(c.terms)) << c.name;
}

// The expressions run against a real index: hostile input finds what its words find, and never fails.
class FtsQueryIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir;
    ASSERT_EQ(0u, CvStateDir("ftindex", &dir));
    ASSERT_EQ(S_OK, index_.Open(dir + "/index.db"));
    ASSERT_EQ(S_OK, index_.Put(u"Main", Id(1), {u"report.txt", u"annual budget", u"the near future of body text"}));
    ASSERT_EQ(S_OK, index_.Put(u"Main", Id(2), {u"plan.doc", u"budget plan", u"or not and"}));
    ASSERT_EQ(S_OK, index_.Put(u"Other", Id(3), {u"report.txt", u"annual budget", u"future"}));
  }
  static GUID Id(unsigned n) { return GUID{n, 0, 0, {}}; }
  std::vector<unsigned> Find(const std::vector<FtsTerm>& terms) {
    std::vector<GUID> ids;
    EXPECT_EQ(S_OK, index_.Find(u"Main", FtsQueryText::Build(terms), &ids));
    std::vector<unsigned> numbers;
    for (const GUID& id : ids) numbers.push_back(id.Data1);
    return numbers;
  }
  CvTempStateRoot root_;
  FtsIndexStore index_;
};

TEST_F(FtsQueryIndexTest, HostileTermsStayPlainWords) {
  const struct {
    const char* name;
    FtsTerm term;
    std::vector<unsigned> expected;
  } cases[] = {
      {"plain word, one data store only", {FtsField::kTextAndAll, u"future", 0}, {1}},
      {"field kinds: content", {FtsField::kContent, u"budget", 0}, {}},
      {"field kinds: memo", {FtsField::kMemo, u"budget", 0}, {1, 2}},
      {"field kinds: file name in text and memo", {FtsField::kTextAndMemo, u"report", 0}, {1}},
      {"phrase in order", {FtsField::kMemo, u"\"annual budget\"", 0}, {1}},
      {"phrase out of order", {FtsField::kMemo, u"\"budget annual\"", 0}, {}},
      {"marked term is a phrase", {FtsField::kMemo, u"budget annual", kFtsPhraseTerm}, {}},
      {"OR is a word, not a union", {FtsField::kTextAndAll, u"future OR plan", 0}, {}},
      {"NOT is a word", {FtsField::kContent, u"or NOT and", 0}, {2}},
      {"NEAR is a word", {FtsField::kContent, u"NEAR(future body)", 0}, {1}},
      {"prefix star is no prefix", {FtsField::kTextAndAll, u"fut*", 0}, {}},
      {"column filter is a word", {FtsField::kTextAndAll, u"name:plan", 0}, {}},
      {"column filter braces", {FtsField::kMemo, u"{body}:future", 0}, {}},
      {"caret", {FtsField::kMemo, u"^annual", 0}, {1}},
      {"stray quotes", {FtsField::kMemo, u"\"\"\"budget\"\"", 0}, {1, 2}},
      {"only operators find nothing", {FtsField::kTextAndAll, u"* ( ) : ^ - +", 0}, {}},
      {"a quote inside a word", {FtsField::kMemo, u"bud\"get", 0}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Find({c.term})) << c.name;
}

TEST_F(FtsQueryIndexTest, TermsOfSeveralFieldsAllMatch) {
  EXPECT_EQ((std::vector<unsigned>{1}), Find({{FtsField::kMemo, u"budget", 0}, {FtsField::kContent, u"future", 0}}));
  EXPECT_EQ((std::vector<unsigned>{}), Find({{FtsField::kMemo, u"plan", 0}, {FtsField::kContent, u"future", 0}}));
}

// Property values that are no plain words (dates, times, fractions, booleans, currency) reach the index as the
// vault server writes them in its one fixed locale; what a user types for them finds them, a piece such as
// "12/14/2026" as the phrase of its digits, and a near miss or another order of day and month does not.
TEST_F(FtsQueryIndexTest, ValuesAreFoundByTheTextAUserTypes) {
  ASSERT_EQ(S_OK, index_.Put(u"Main", Id(4), {u"gauge.dwg", u"Gauge\n12/14/2026 3:45:00 PM\n0.125\n-3.25\nTrue\n1234.5",
                                              u""}));
  ASSERT_EQ(S_OK, index_.Put(u"Main", Id(5), {u"valve.dwg", u"Valve\n1/5/2027\n14.5\nFalse\n-8", u""}));
  const struct {
    const char* name;
    std::u16string text;
    std::vector<unsigned> expected;
  } cases[] = {
      {"date", u"12/14/2026", {4}},
      {"date without leading zeros", u"1/5/2027", {5}},
      {"date and time", u"12/14/2026 3:45:00 PM", {4}},
      {"time without seconds", u"3:45 PM", {4}},
      {"another day", u"12/15/2026", {}},
      {"day before month", u"14/12/2026", {}},
      {"fraction", u"0.125", {4}},
      {"negative fraction", u"-3.25", {4}},
      {"fraction is not its digits apart", u"\"125 0\"", {}},
      {"another fraction", u"0.126", {}},
      {"true", u"true", {4}},
      {"false", u"FALSE", {5}},
      {"currency", u"1234.5", {4}},
      {"negative currency", u"-8", {5}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Find({{FtsField::kMemo, c.text, 0}})) << c.name;
}

TEST_F(FtsQueryIndexTest, ReplacedAndRemovedObjectsLeaveNoWords) {
  ASSERT_EQ(S_OK, index_.Put(u"Main", Id(1), {u"renamed.txt", u"", u"fresh"}));
  EXPECT_EQ((std::vector<unsigned>{}), Find({{FtsField::kContent, u"future", 0}}));
  EXPECT_EQ((std::vector<unsigned>{1}), Find({{FtsField::kContent, u"fresh", 0}}));
  EXPECT_EQ(S_OK, index_.Remove(u"Main", Id(1)));
  EXPECT_EQ(S_FALSE, index_.Remove(u"Main", Id(1)));
  EXPECT_EQ((std::vector<unsigned>{}), Find({{FtsField::kContent, u"fresh", 0}}));
  EXPECT_EQ((std::vector<unsigned>{2}), Find({{FtsField::kMemo, u"budget", 0}}));
}

}  // namespace
