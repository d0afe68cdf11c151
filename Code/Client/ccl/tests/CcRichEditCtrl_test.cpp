// Texts shown as rich text: markup turned into RTF documents, the RTF read back into the control with its
// formats, and the control's size on request.
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/RichText.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()).toStdString(); }

TEST(RichText, KindsOfText) {
  EXPECT_TRUE(CcIsMarkupText(u"$RTF+x"));
  EXPECT_FALSE(CcIsMarkupText(u"$RTF"));
  EXPECT_FALSE(CcIsMarkupText(nullptr));
  EXPECT_TRUE(CcIsRtfText(u"{\\rtf1 x}"));
  EXPECT_FALSE(CcIsRtfText(CcTextId(12)));
  EXPECT_FALSE(CcIsRtfText(u""));
  EXPECT_EQ(Narrow(CcEscapeRtfBackslashes(u"a\\b\\\\")), "a\\\\b\\\\\\\\");
}

TEST(RichText, MarkupBecomesADocument) {
  struct Case {
    const char16_t* text;
    const char* body;  // what the document holds between the colour table and the closing brace
  } cases[] = {
      {u"$RTF+a{b}c", "a\\{b\\}c"},
      {u"$RTF+one\ntwo", "one\\par two"},
      {u"$RTF+C:\\temp", "C:\\\\temp"},
      {u"$RTF+first\\;still first;second", "first\\u59  still first;second"},
      {u"$RTF+$B+bold$B-", "\\b bold\\b0 "},
  };
  for (const Case& c : cases) {
    CString text(c.text);
    ASSERT_TRUE(CcConvertRichText(text));
    const std::string document = Narrow(text);
    EXPECT_EQ(document.rfind("{\\rtf1\\ansi\\ansicpg", 0), 0u) << document;
    const size_t table = document.find("{\\colortbl ;");
    ASSERT_NE(table, std::string::npos);
    const size_t body = document.find('}', table) + 1;
    EXPECT_EQ(document.substr(body, document.size() - body - 1), c.body);
    EXPECT_EQ(document.back(), '}');
  }
  CString plain(u"no markup");
  EXPECT_FALSE(CcConvertRichText(plain));
  EXPECT_EQ(Narrow(plain), "no markup");
}

TEST(RichText, HeaderOfTheLanguageAndScreen) {
  CcLanguageInfo language;
  language.codePage = 1252;
  language.charset = 0;
  language.fontFace = u"Segoe";
  language.fontSize = 9;
  EXPECT_EQ(Narrow(CcRtfDocumentHeaderOf(language, u"Tahoma", 8, true)),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Tahoma;}"
            "{\\f1\\fnil\\fcharset2 Symbol;}}\\uc1\\pard\\f0\\fs18 ");
  // Without face and size the language's; a face is cut at 32 characters.
  EXPECT_NE(Narrow(CcRtfDocumentHeaderOf(language, u"", 0, false)).find("Segoe;}{\\f1"), std::string::npos);
  EXPECT_NE(Narrow(CcRtfDocumentHeaderOf(language, u"", 0, false)).find("\\fs18 "), std::string::npos);
  const std::u16string longFace(40, u'x');
  EXPECT_NE(Narrow(CcRtfDocumentHeaderOf(language, longFace.c_str(), 0, false)).find(std::string(32, 'x') + ";"),
            std::string::npos);
  EXPECT_EQ(Narrow(CcRtfDocumentHeaderOf(language, longFace.c_str(), 0, false)).find(std::string(33, 'x')),
            std::string::npos);
}

TEST(CcRichEditCtrl, ReadsTheLibrarysRtf) {
  CcRichEditCtrl edit;
  CString text(u"$RTF+$B+Bold$B- and $REDred$AUTO caf\u00e9\n$I+second$I- {x}\n$BULLET+item$BULLET-\n$CENTER+mid");
  ASSERT_TRUE(CcConvertRichText(text));
  const int read = edit.SetRtf(QString::fromUtf16(text.GetString(), text.GetLength()));
  QTextDocument* doc = edit.document();
  ASSERT_EQ(doc->blockCount(), 4);
  EXPECT_EQ(doc->findBlockByNumber(0).text(), QStringLiteral("Bold and red caf\u00e9"));
  EXPECT_EQ(doc->findBlockByNumber(1).text(), QStringLiteral("second {x}"));
  EXPECT_EQ(doc->findBlockByNumber(2).text(), QStringLiteral("\u2022\titem"));
  EXPECT_EQ(doc->findBlockByNumber(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(read, doc->characterCount() - 1);
  auto formatAt = [doc](int block, int offset) {
    QTextCursor cursor(doc->findBlockByNumber(block));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, offset + 1);
    return cursor.charFormat();
  };
  EXPECT_EQ(formatAt(0, 0).fontWeight(), QFont::Bold);
  EXPECT_NE(formatAt(0, 6).fontWeight(), QFont::Bold);
  EXPECT_EQ(formatAt(0, 10).foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(formatAt(0, 15).foreground().style() != Qt::NoBrush && formatAt(0, 15).foreground().color() == QColor(255, 0, 0));
  EXPECT_TRUE(formatAt(1, 0).fontItalic());
  EXPECT_FALSE(formatAt(1, 8).fontItalic());
}

TEST(CcRichEditCtrl, LinksAndSizeOnRequest) {
  CcRichEditCtrl edit(nullptr, CcRichEditCtrl::kNoContextMenu | CcRichEditCtrl::kClickableLinks);
  edit.setPlainText(QStringLiteral("See https://help.example.org/a.htm, then go on with a few more words here."));
  edit.SetAutoUrlDetect(true);
  QTextCursor cursor(edit.document());
  cursor.setPosition(6);
  EXPECT_EQ(cursor.charFormat().anchorHref(), QStringLiteral("https://help.example.org/a.htm"));  // without the comma
  const QSize wide = edit.ContentSize(2000);
  const QSize narrow = edit.ContentSize(120);
  EXPECT_EQ(wide.width(), 2000);
  EXPECT_GT(narrow.height(), wide.height());
}

}  // namespace

#include <Ccl/CcRichToolTipCtrl.h>

#include "Screens.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QScreen>

namespace {

TEST(CcRichToolTipCtrl, FormattedTipsKeptOnTheMonitor) {
  // Any text is read as markup; RTF stays as it is.
  EXPECT_TRUE(CcRichToolTipCtrl::RtfOf(QStringLiteral("$B+bold$B-")).contains(QStringLiteral("\\b bold\\b0 ")));
  EXPECT_EQ(CcRichToolTipCtrl::RtfOf(QStringLiteral("{\\rtf1 x}")), QStringLiteral("{\\rtf1 x}"));
  struct Case {
    QPoint pointer;
    QPoint expected;
  } cases[] = {{{100, 100}, {100, 116}}, {{790, 100}, {700, 116}}, {{100, 590}, {100, 550}}, {{795, 595}, {700, 550}}};
  for (const Case& c : cases)
    EXPECT_EQ(CcRichToolTipCtrl::Place(QSize(100, 50), c.pointer, QRect(0, 0, 800, 600)).topLeft(), c.expected);
  QWidget tool;
  tool.resize(80, 30);
  tool.show();
  CcRichToolTipCtrl tips;
  tips.AddTool(&tool, QStringLiteral("Opens the $B+vault$B- in a $REDnew$AUTO window."));
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), work.bottomRight() - QPoint(2, 2));
  QApplication::sendEvent(&tool, &help);
  ASSERT_NE(tips.TipWindow(), nullptr);
  EXPECT_TRUE(work.contains(tips.TipWindow()->geometry())) << tips.TipWindow()->geometry().x() << "," << tips.TipWindow()->geometry().y() << " " << tips.TipWindow()->width() << "x" << tips.TipWindow()->height() << " in " << work.width() << "x" << work.height();
  EXPECT_EQ(tips.TextControl()->toPlainText(), QStringLiteral("Opens the vault in a new window."));
  SaveScreens(*tips.TipWindow(), QStringLiteral("ccl-rich-tooltip"));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&tool, &leave);
  EXPECT_EQ(tips.TipWindow(), nullptr);
  tips.AddTool(&tool, QString());
  EXPECT_FALSE(tips.Show(&tool, QPoint(1, 1)));
}

}  // namespace
