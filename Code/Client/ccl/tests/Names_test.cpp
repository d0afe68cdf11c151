#include <Ccl/CcArray.h>
#include <Ccl/CcMultiString.h>
#include <Ccl/Names.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(Names, ValidFileNames) {
  struct Case {
    const char16_t* name;
    bool valid;
  } cases[] = {
      {nullptr, false},      {u"", false},          {u"   ", false},        {u" a", false},
      {u"a ", false},        {u".a", false},        {u"a.", false},         {u"a\x01" u"b", false},
      {u"a:b", false},       {u"a|b", false},       {u"a\\b", false},       {u"a/b", false},
      {u"CLOCK$", false},    {u"con.txt", false},   {u"Con.any.ext", false}, {u"lpt9", false},
      {u"com0", true},       {u"nul1", true},       {u"console", true},     {u"report 2.txt", true},
      {u"a.b", true},        {u"clock$x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) : "null");
    EXPECT_EQ(CcIsValidFileName(c.name), c.valid);
  }
}

TEST(Names, FilterChars) {
  struct Case {
    const char16_t* text;
    int max;
    DWORD flags;
    const char16_t* expected;
  } cases[] = {
      {u"12 ab cd", 0, 0x10, u"ab cd"},       {u"12 ab cd", 0, 0x110, u"12 ab cd"},
      {u"12 ab cd", 4, 0x10, u"ab c"},        {u"ab-cd", 0, 0, u"abcd"},
      {u"ab-cd", 0, 0x80, u"ab-cd"},          {u"$a$b.c@d e", 0, 0, u"abcde"},
      {u"$a$b.c@d e", 0, 0x270, u"a$b.c@d e"}, {u"-_x", 0, 0, u"x"},
      {u"\u00e9t\u00e9", 0, 0, u"t"},          {u"\u00e9t\u00e9", 0, 0x400, u"\u00e9t\u00e9"},
      {nullptr, 0, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << "/" << c.max);
    EXPECT_EQ(CcFilterChars(c.text, c.max, c.flags).str(), c.expected);
  }
}

TEST(Names, XmlCharacters) {
  for (char16_t c : {u'\t', u'\n', u'\r', u' ', u'a', char16_t(0xD7FF), char16_t(0xE000), char16_t(0xFFFD)}) {
    EXPECT_TRUE(CcIsValidXmlChar(c)) << int(c);
  }
  for (char16_t c : {char16_t(0), char16_t(0x1F), char16_t(0xD800), char16_t(0xDFFF), char16_t(0xFFFE),
                     char16_t(0xFFFF)}) {
    EXPECT_FALSE(CcIsValidXmlChar(c)) << int(c);
  }
}

TEST(Names, QuotesAndTrailingCharacters) {
  struct Case {
    const char16_t* text;
    bool added;
    const char16_t* expected;
  } quotes[] = {
      {u"a b", true, u"\"a b\""}, {u"\"a b\"", false, u"\"a b\""}, {u"\"a b", true, u"\"a b\""},
      {u"ab", false, u"ab"},      {u"a b\"", true, u"\"a b\""},
  };
  for (const Case& c : quotes) {
    CString text(c.text);
    EXPECT_EQ(CcQuoteIfBlank(text), c.added);
    EXPECT_EQ(text.str(), c.expected);
  }
  CString path;
  EXPECT_TRUE(CcAddTrailingBackslash(path));
  EXPECT_EQ(path.str(), u"\\");
  EXPECT_FALSE(CcAddTrailingBackslash(path));
  path = u"C:\\dir\\\\";
  EXPECT_TRUE(CcRemoveTrailingBackslashes(path));
  EXPECT_EQ(path.str(), u"C:\\dir");
  EXPECT_FALSE(CcRemoveTrailingBackslashes(path));
  EXPECT_TRUE(CcAddTrailingChar(path, u';'));
  EXPECT_EQ(path.str(), u"C:\\dir;");
}

// ---- Multi-strings --------------------------------------------------------------------------------------

std::vector<std::u16string> Strings(const char16_t* list) {
  std::vector<std::u16string> out;
  for (int i = 0; const char16_t* s = CcMultiStringAt(list, i); ++i) out.emplace_back(s);
  return out;
}

using List = std::vector<std::u16string>;

TEST(MultiString, MadeFromSeparatedText) {
  struct Case {
    CcTextOrId text;
    List expected;  // empty: a null list
  } cases[] = {
      {u"a;b;;", {u"a", u"b"}}, {u";;a;b", {u"a", u"b"}}, {u";;;", {}}, {u"", {}}, {nullptr, {}},
      {u"a;b;;;", {u"a", u"b"}}, {u"one", {u"one"}}, {CcTextId(103), {u"a", u"b"}},
  };
  for (const Case& c : cases) {
    char16_t* list = CcMakeMultiString(c.text, u';');
    EXPECT_EQ(list == nullptr, c.expected.empty());
    EXPECT_EQ(Strings(list), c.expected);
    std::free(list);
  }
}

TEST(MultiString, SizeCountsEveryTerminator) {
  const char16_t list[] = u"ab\0c\0";  // "ab", "c", final NUL (the literal adds the last)
  int count = -1;
  EXPECT_EQ(CcMultiStringSize(list, &count), 6);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CcMultiStringSize(nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(CcMultiStringAt(list, 2), nullptr);
  EXPECT_EQ(CcMultiStringAt(nullptr, 0), nullptr);
}

TEST(MultiString, AppendAttachAndFind) {
  CcMultiString strings;
  EXPECT_FALSE(strings.Append(nullptr));
  EXPECT_TRUE(strings.Append(u""));
  EXPECT_EQ(strings.Get(), nullptr);
  EXPECT_TRUE(strings.Append(u"Alpha"));
  EXPECT_TRUE(strings.Append(u"beta"));
  EXPECT_EQ(Strings(strings.Get()), (List{u"Alpha", u"beta"}));
  EXPECT_EQ(strings.Find(u"BETA"), 1);
  EXPECT_EQ(strings.Find(u"gamma"), -1);
  EXPECT_EQ(strings.Find(u""), -1);
  EXPECT_TRUE(strings.Attach(const_cast<char16_t*>(strings.Get())));
  auto* tooShort = static_cast<char16_t*>(std::calloc(2, sizeof(char16_t)));
  EXPECT_FALSE(strings.Attach(tooShort));
  EXPECT_EQ(strings.Get(), nullptr);
  EXPECT_TRUE(strings.Attach(nullptr));  // the buffer held already (none)
  EXPECT_TRUE(strings.Append(u"x"));
  EXPECT_FALSE(strings.Attach(nullptr));
  EXPECT_EQ(strings.Get(), nullptr);
}

TEST(Array, SortIsOrdinalAndComplete) {
  CcArray<CString> array;
  for (const char16_t* s : {u"pear", u"Apple", u"apple", u"fig", u"pear", u"banana", u"Fig", u""}) array.Add(s);
  array.Sort();
  List sorted;
  for (int i = 0; i < array.GetSize(); ++i) sorted.push_back(array[i].str());
  EXPECT_EQ(sorted, (List{u"", u"Apple", u"Fig", u"apple", u"banana", u"fig", u"pear", u"pear"}));
  CcArray<CString> many;
  for (int i = 0; i < 1000; ++i) many.Add(CString(std::u16string(1, char16_t(u'a' + (i * 7919) % 26))));
  many.Sort();
  for (int i = 1; i < many.GetSize(); ++i) ASSERT_LE(many[i - 1].Compare(many[i]), 0);
}

}  // namespace
