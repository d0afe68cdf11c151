// Dynamic placeholders found in values, and names in "*"-joined lists.
#include "edm/KsTextRules.h"

#include <Base/Utf.h>

#include <gtest/gtest.h>

namespace {

TEST(EdmTextRules, DynamicPlaceholders) {
  struct Case {
    const char16_t* text;
    BOOL found;
  };
  const Case cases[] = {
      {u"%CURRENTUSER%", TRUE},           {u"owner is %currentuser% now", TRUE},
      {u"%CurrentDate% + 3", TRUE},       {u"%CURRENTDATETIME%", TRUE},
      {u"%CURRENTREALDATETIME%", TRUE},   {u"50% of %CURRENTDATE%", TRUE},
      {u"%CURRENTUSE%", FALSE},           {u"CURRENTUSER", FALSE},
      {u"%%", FALSE},                     {u"", FALSE},
      {u"%CURRENTDAT", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    BOOL found = 2;
    EXPECT_EQ(S_OK, edm::KsHasDynamicPlaceholder(nullptr, c.text, &found));
    EXPECT_EQ(c.found, found);
  }
  BOOL found = 2;
  EXPECT_EQ(S_OK, edm::KsHasDynamicPlaceholder(nullptr, nullptr, &found));
  EXPECT_EQ(FALSE, found);
  EXPECT_EQ(E_POINTER, edm::KsHasDynamicPlaceholder(nullptr, u"%CURRENTUSER%", nullptr));
}

TEST(EdmTextRules, NamesInLists) {
  struct Case {
    const char16_t* name;
    const char16_t* list;
    BOOL found;
    BOOL several;
  };
  const Case cases[] = {
      {u"Bob", u"alice*BOB", TRUE, TRUE},   {u"alice", u"Alice", TRUE, FALSE},
      {u"carol", u"alice*bob", FALSE, TRUE}, {u"bob", u"**bob**", TRUE, FALSE},
      {u"", u"alice*bob", FALSE, TRUE},     {u"al", u"alice", FALSE, FALSE},
      {u"alice", u"", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name) + " in " + WideToUtf8(c.list));
    BOOL found = 2;
    BOOL several = 2;
    EXPECT_EQ(S_OK, edm::KsIsNameInList(nullptr, c.name, c.list, &found, &several));
    EXPECT_EQ(c.found, found);
    EXPECT_EQ(c.several, several);
  }
  BOOL found = 2;
  EXPECT_EQ(E_INVALIDARG, edm::KsIsNameInList(nullptr, nullptr, u"a", &found, nullptr));
  EXPECT_EQ(E_INVALIDARG, edm::KsIsNameInList(nullptr, u"a", nullptr, &found, nullptr));
  EXPECT_EQ(E_POINTER, edm::KsIsNameInList(nullptr, u"a", u"a", nullptr, nullptr));
}

}  // namespace
