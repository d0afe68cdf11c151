#include <Ccl/RichTextMarkup.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(RichTextMarkup, KeysAndTheirRtf) {
  struct Case {
    const char16_t* markup;
    const char16_t* rtf;
  } cases[] = {
      {u"$B+word$B- more", u"\\b word\\b0  more"},
      {u"$BLUE", u"\\cf2 "},
      {u"$BLUE+x$BLUE-", u"\\cf2 x\\cf0 "},
      {u"$B_BLUE", u"\\highlight2 "},
      {u"$B_GRAY-", u"\\highlight0 "},
      {u"$GRAY", u"\\cf16 "},
      {u"$DGRAY+", u"\\cf15 "},
      {u"$BLACK$WHITE", u"\\cf1 \\cf8 "},
      {u"$BOLD", u"$BOLD"},
      {u"$$NL", u"$\\par "},
      {u"$UDD+", u"\\uldashd "},
      {u"$UDDD+x$UDDD-", u"\\uldashdd x\\ulnone "},
      {u"$UD+$UDOT+$UT+$UW+", u"\\uldash \\uld \\ulth \\ulwave "},
      {u"$RTF+text$RTF-", u"text"},
      {u"$RESET$CENTER+$RIGHT+", u"\\pard \\qc \\qr "},
      {u"$AUTO$B_AUTO+$AUTO-", u"\\cf0 \\highlight0 \\cf0 "},
      {u"$SUB+1$SUB-$SUP+2$SUP-", u"\\sub 1\\nosupersub \\super 2\\nosupersub "},
      {u"$STR+$STR-$CAPS+$CAPS-", u"\\strike \\strike0 \\caps \\caps0 "},
      {u"$SYM+a$SYM-", u"\\f1 a\\f0 "},
      {u"$NUM+", u"{\\*\\pn\\pnlvlbody\\pnf1\\pnindent0}\\fi-180\\li180 "},
      {u"$BULLET+", u"{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-180\\li180\\f0 "},
      {u"$I+i$I-$U+u$U-", u"\\i i\\i0 \\ul u\\ulnone "},
      {u"a {b} \\c", u"a {b} \\c"},
      {u"end$", u"end$"},
      {u"$blue", u"$blue"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.markup));
    EXPECT_EQ(Narrow(CcMarkupToRtf(c.markup).str()), Narrow(c.rtf));
  }
  EXPECT_EQ(CcMarkupToRtf(nullptr).str(), u"");
}

TEST(RichTextMarkup, EveryColourHasItsIndex) {
  int count = 0;
  const CcRtfColor* colors = CcRtfColors(&count);
  ASSERT_EQ(count, 16);
  for (int i = 0; i < count; ++i) {
    std::u16string name = colors[i].name;
    SCOPED_TRACE(Narrow(name));
    std::string index = std::to_string(i + 1);
    EXPECT_EQ(Narrow(CcMarkupToRtf((u"$" + name + u"+").c_str()).str()), "\\cf" + index + " ");
    EXPECT_EQ(Narrow(CcMarkupToRtf((u"$" + name).c_str()).str()), "\\cf" + index + " ");
    EXPECT_EQ(Narrow(CcMarkupToRtf((u"$B_" + name + u"-").c_str()).str()), "\\highlight0 ");
    EXPECT_EQ(Narrow(CcMarkupToRtf((u"$B_" + name).c_str()).str()), "\\highlight" + index + " ");
  }
}

TEST(RichTextMarkup, ColourTableAndHeader) {
  EXPECT_EQ(Narrow(CcRtfColorTable().str()),
            "{\\colortbl ;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue255;"
            "\\red0\\green255\\blue0;\\red255\\green0\\blue255;\\red255\\green0\\blue0;\\red255\\green255\\blue0;"
            "\\red255\\green255\\blue255;\\red0\\green0\\blue128;\\red0\\green128\\blue128;\\red0\\green128\\blue0;"
            "\\red128\\green0\\blue128;\\red128\\green0\\blue0;\\red128\\green128\\blue0;\\red128\\green128\\blue128;"
            "\\red192\\green192\\blue192;}");
  EXPECT_EQ(Narrow(CcRtfDocumentHeaderText(1252, 0, u"Tahoma", 18).str()),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Tahoma;}"
            "{\\f1\\fnil\\fcharset2 Symbol;}}\\uc1\\pard\\f0\\fs18 ");
}

TEST(RichTextMarkup, EscapeAndWrappers) {
  EXPECT_EQ(Narrow(CcRtfEscape(u"caf\u00e9").str()), "caf\\u233?");
  EXPECT_EQ(Narrow(CcRtfEscape(u"\u20ac1").str()), "\\u8364?1");
  // A character beyond the basic plane and a combining mark keep every unit.
  EXPECT_EQ(Narrow(CcRtfEscape(u"\U0001F600").str()), "\\u55357?\\u56832?");
  EXPECT_EQ(Narrow(CcRtfEscape(u"e\u0301").str()), "e\\u769?");
  EXPECT_EQ(CcRtfEscape(nullptr).str(), u"");
  EXPECT_EQ(Narrow(CcRtfBold(u"x").str()), "\\b x\\b0 ");
  EXPECT_EQ(Narrow(CcRtfItalic(u"x").str()), "\\i x\\i0 ");
  EXPECT_EQ(Narrow(CcRtfUnderline(u"x").str()), "\\ul x\\ulnone ");
}

}  // namespace
