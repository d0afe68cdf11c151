#include <Base/CString.h>
#include <Base/WideString.h>

#include <gtest/gtest.h>

#include <string>

TEST(CString, ConstructCompareAndConcatenate) {
  CStringW a(u"abc"), fromNarrow("gr\xC3\xBC\xC3\x9F"), fromNull(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(fromNarrow, u"gr\u00fc\u00df");
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_EQ(CStringW(u'x', 3), u"xxx");
  EXPECT_EQ(CStringW(u"abcdef", 2), u"ab");

  EXPECT_TRUE(a == u"abc");
  EXPECT_TRUE(u"abc" == a);
  EXPECT_TRUE(a != u"ABC");
  EXPECT_TRUE(a != CStringW(u"abd"));
  EXPECT_LT(a.Compare(u"abd"), 0);
  EXPECT_GT(a.Compare(u"ABC"), 0);
  EXPECT_EQ(a.CompareNoCase(u"ABC"), 0);
  EXPECT_EQ(wcslen(a), 3u);  // converts to const char16_t*

  CStringW s = a + u"-" + CStringW(u"d") + u'e';
  s += u'!';
  s += CStringW(u"?");
  EXPECT_EQ(s, u"abc-de!?");
  EXPECT_EQ(u"<" + a, u"<abc");
  EXPECT_EQ(s.GetLength(), 8);
  EXPECT_EQ(s[1], u'b');
  EXPECT_EQ(s.GetAt(99), 0);
  s.SetAt(0, u'A');
  EXPECT_EQ(s.Left(3), u"Abc");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, SearchAndSubstringsClampPositions) {
  CStringW s(u"a.b.c");
  EXPECT_EQ(s.Find(u'.'), 1);
  EXPECT_EQ(s.Find(u'.', 2), 3);
  EXPECT_EQ(s.Find(u'.', 9), -1);
  EXPECT_EQ(s.Find(u"b.c"), 2);
  EXPECT_EQ(s.Find(u"x"), -1);
  EXPECT_EQ(s.ReverseFind(u'.'), 3);
  EXPECT_EQ(s.ReverseFind(u'x'), -1);
  EXPECT_EQ(s.FindOneOf(u"cb"), 2);

  struct Case {
    CStringW actual;
    const char16_t* expected;
  } cases[] = {
      {s.Left(3), u"a.b"},    {s.Left(99), u"a.b.c"}, {s.Left(-1), u""},   {s.Right(2), u".c"},
      {s.Right(99), u"a.b.c"}, {s.Mid(2), u"b.c"},     {s.Mid(2, 1), u"b"}, {s.Mid(4, 99), u"c"},
      {s.Mid(99), u""},       {s.Mid(-3, 2), u"a."},  {s.SpanIncluding(u"a."), u"a."},
      {s.SpanExcluding(u"c"), u"a.b."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(CString, EditingOperations) {
  struct Case {
    CStringW actual;
    const char16_t* expected;
  } cases[] = {
      {CStringW(u"  \tpad \n").Trim(), u"pad"},
      {CStringW(u"  pad ").TrimLeft(), u"pad "},
      {CStringW(u"  pad ").TrimRight(), u"  pad"},
      {CStringW(u"xxpadx").Trim(u'x'), u"pad"},
      {CStringW(u"{[pad]}").Trim(u"{}[]"), u"pad"},
      {CStringW(u"{[pad]}").TrimRight(u"}]"), u"{[pad"},
      {CStringW(u"\u00e9cole").MakeUpper(), u"\u00c9COLE"},
      {CStringW(u"MiXeD").MakeLower(), u"mixed"},
      {CStringW(u"abc").MakeReverse(), u"cba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(&c - cases));
    EXPECT_EQ(c.actual, c.expected);
  }

  CStringW s(u"one two one");
  EXPECT_EQ(s.Replace(u"one", u"three"), 2);
  EXPECT_EQ(s, u"three two three");
  EXPECT_EQ(s.Replace(u"", u"x"), 0);
  EXPECT_EQ(s.Replace(u"e", u""), 4);
  EXPECT_EQ(s, u"thr two thr");
  EXPECT_EQ(s.Replace(u't', u'T'), 3);
  EXPECT_EQ(s.Remove(u' '), 2);
  EXPECT_EQ(s, u"ThrTwoThr");
  EXPECT_EQ(s.Delete(3, 3), 6);
  EXPECT_EQ(s, u"ThrThr");
  EXPECT_EQ(s.Delete(99), 6);
  EXPECT_EQ(s.Insert(3, u'-'), 7);
  EXPECT_EQ(s.Insert(99, u"!"), 8);
  EXPECT_EQ(s.Insert(-5, u'^'), 9);
  EXPECT_EQ(s, u"^Thr-Thr!");
}

TEST(CString, FormatAndBufferAccess) {
  CStringW s;
  s.Format(u"%s=%d", u"n", 42);
  EXPECT_EQ(s, u"n=42");
  s.AppendFormat(u", %hs=%04X", "h", 0xAB);
  EXPECT_EQ(s, u"n=42, h=00AB");
  s.AppendFormat(u"%n", nullptr);
  EXPECT_EQ(s, u"n=42, h=00AB");
  s.Format(u"%y");
  EXPECT_TRUE(s.IsEmpty());

  CStringW b(u"ab");
  char16_t* p = b.GetBuffer(10);
  wcscpy_s(p, 11, u"0123456789");
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"0123456789");
  p = b.GetBuffer(4);  // smaller than the text: keeps it
  p[3] = 0;
  b.ReleaseBuffer();
  EXPECT_EQ(b, u"012");
  p = b.GetBufferSetLength(5);
  p[3] = u'x';
  p[4] = u'y';
  b.ReleaseBuffer(5);
  EXPECT_EQ(b, u"012xy");
  b.GetBuffer();
  b.ReleaseBuffer(2);
  EXPECT_EQ(b, u"01");
}
