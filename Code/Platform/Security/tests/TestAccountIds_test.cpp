// The IDs the test programs give their own accounts: held by no account or group of this machine, never the
// runner's, distinct and stable for the process; and the texts that name them.
#include <TestSupport/TestAccountIds.h>

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <set>

namespace {

TEST(TestAccountIds, NoAccountOfTheMachineHoldsThem) {
  std::set<uint32_t> seen;
  for (unsigned index = 0; index < 4; ++index) {
    const uint32_t id = CvTestAccountId(index);
    SCOPED_TRACE(id);
    EXPECT_EQ(nullptr, getpwuid(id));
    EXPECT_EQ(nullptr, getgrgid(id));
    EXPECT_NE(getuid(), id);
    EXPECT_NE(getgid(), id);
    EXPECT_TRUE(seen.insert(id).second);
    EXPECT_EQ(id, CvTestAccountId(index));
  }
}

TEST(TestAccountIds, TextsNameThemByIndex) {
  const std::string alice = std::to_string(CvTestAccountId(0)), bob = std::to_string(CvTestAccountId(1));
  const struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"user:alice:{0}:{0}:Alice:x", "user:alice:" + alice + ":" + alice + ":Alice:x"},
      {"S-1-22-1-{1}", "S-1-22-1-" + bob},
      {"{} {x} {0", "{} {x} {0"},  // no index: left as written
      {"$1000${1}", "$1000$" + bob},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, CvWithTestAccountIds(c.text));
  }
  EXPECT_EQ(u"S-1-22-1-" + std::u16string(alice.begin(), alice.end()), CvWithTestAccountIds(u"S-1-22-1-{0}"));
}

}  // namespace
