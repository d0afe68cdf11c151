// The increments of one field of a revision number by its level's numbering kind, and the first values.
#include "versionable/KsRevisionNumbers.h"

#include <Base/Utf.h>
#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using edm::KsNumberingSettings;

std::string Narrow(const std::u16string& text) { return WideToUtf8(text); }

TEST(VersionableNumbers, EachKindCountsItsFieldUp) {
  KsNumberingSettings plain;
  KsNumberingSettings readable;
  readable.excludeHardToRead = true;
  KsNumberingSettings blank;
  blank.blankCode = u"-";
  struct Case {
    const KsNumberingSettings* settings;
    LONG kind;
    const char16_t* field;
    const char16_t* next;
  } cases[] = {
      {&plain, 2, u"A", u"B"},       {&plain, 2, u"Z", u"AA"},     {&plain, 2, u"AZ", u"BA"},
      {&plain, 2, u"ZZ", u"AAA"},    {&plain, 2, u"h", u"I"},      {&plain, 1, u"k", u"l"},
      {&plain, 1, u"z", u"aa"},      {&readable, 2, u"H", u"J"},   {&readable, 2, u"N", u"P"},
      {&readable, 2, u"Z", u"AA"},   {&readable, 1, u"k", u"m"},   {&readable, 2, u"K", u"L"},
      {&readable, 1, u"h", u"i"},    {&readable, 2, u"AH", u"AJ"}, {&plain, 6, u"A", u"B"},
      {&plain, 6, u"Z", u"A1"},      {&plain, 6, u"Z1", u"A2"},    {&plain, 6, u"Z9", u"A10"},
      {&plain, 6, u"B7", u"C7"},     {&plain, 5, u"z9", u"a10"},   {&readable, 6, u"H3", u"J3"},
      {&plain, 2, u"", u"A"},        {&blank, 2, u"-", u"A"},      {&plain, 2, u"A1", u"B"},
      {&plain, 3, u"1", u"2"},       {&plain, 3, u"07", u"8"},     {&plain, 3, u"", u"1"},
      {&plain, 4, u"", u"0"},        {&plain, 4, u"9", u"10"},     {&plain, 3, u"x", u"2"},
      {&plain, 4, u"x", u"1"},       {&plain, 3, u"2147483647", u"2147483648"},
  };
  for (const Case& c : cases) {
    const std::u16string field = c.field;
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + Narrow(field));
    std::u16string next;
    const HRESULT hr = c.kind == 3 || c.kind == 4
                           ? edm::KsIncrementNumberValue(*c.settings, 0, c.kind, &field, &next)
                           : edm::KsIncrementLetterValue(*c.settings, 0, c.kind, &field, &next);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(Narrow(c.next), Narrow(next));
  }
}

// A field that is no text starts from the level's first value; a level that starts blank begins at "A".
TEST(VersionableNumbers, AFieldThatIsNoTextStartsFromTheLevelsFirstValue) {
  KsNumberingSettings settings;
  settings.blankCode = u"  -  ";
  settings.blankFirst[1] = true;
  bool blank = false;
  EXPECT_EQ("-", Narrow(edm::KsLevelInitialValue(settings, 1, 2, &blank)));
  EXPECT_TRUE(blank);
  for (LONG kind : {1, 2, 3, 4, 5, 6, 0, 7}) {
    SCOPED_TRACE(kind);
    const char* first[] = {"", "a", "A", "1", "0", "a", "A", ""};
    EXPECT_EQ(first[kind], Narrow(edm::KsLevelInitialValue(settings, 0, kind, &blank)));
    EXPECT_FALSE(blank);
  }
  std::u16string next;
  ASSERT_EQ(S_OK, edm::KsIncrementLetterValue(settings, 0, 2, nullptr, &next));
  EXPECT_EQ("B", Narrow(next));
  ASSERT_EQ(S_OK, edm::KsIncrementLetterValue(settings, 1, 2, nullptr, &next));
  EXPECT_EQ("A", Narrow(next));
  ASSERT_EQ(S_OK, edm::KsIncrementNumberValue(settings, 0, 3, nullptr, &next));
  EXPECT_EQ("2", Narrow(next));
  ASSERT_EQ(S_OK, edm::KsIncrementNumberValue(settings, 1, 4, nullptr, &next));
  EXPECT_EQ("0", Narrow(next));
  // A field that is invalid for its kind is counted from the level's first value; the blank code as a field
  // counts as empty.
  settings.blankFirst[1] = false;
  settings.blankCode = u"?";
  const std::u16string digits = u"12";
  ASSERT_EQ(S_OK, edm::KsIncrementLetterValue(settings, 2, 2, &digits, &next));
  EXPECT_EQ("B", Narrow(next));
  ASSERT_EQ(S_OK, edm::KsIncrementLetterValue(settings, 2, 2, &settings.blankCode, &next));
  EXPECT_EQ("A", Narrow(next));
}

TEST(VersionableNumbers, TheDepthOfAContextPathCountsItsLevels) {
  EXPECT_EQ(0, edm::KsContextPathDepth(u"\\"));
  EXPECT_EQ(1, edm::KsContextPathDepth(u"\\A"));
  EXPECT_EQ(2, edm::KsContextPathDepth(u"\\A\\B"));
  EXPECT_EQ(1, edm::KsContextPathDepth(u"\\A\\"));
  EXPECT_EQ(0, edm::KsLevelIndexOfDepth(0));
  EXPECT_EQ(1, edm::KsLevelIndexOfDepth(1));
  EXPECT_EQ(2, edm::KsLevelIndexOfDepth(5));
}

}  // namespace
