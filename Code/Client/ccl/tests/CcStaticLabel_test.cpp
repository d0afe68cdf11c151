// The static label: links (their look, opening and notifying), blinking, the gradient and solid backgrounds,
// transparency over themed dialogs, font changes, embossing, images and the end ellipsis.
#include <Ccl/CcDialog.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/ImageLists.h>
#include <Ccl/SysColor.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A label that records what it would open instead of opening it, drawn without themed dialog backgrounds.
class Label : public CcStaticLabel {
 public:
  explicit Label(const QString& text = QString(), DWORD style = 0) : CcStaticLabel(nullptr, style) {
    SetVisualStyleFlags(0);
    setText(text);
    resize(200, 30);
  }
  std::vector<QString> opened;
  QImage Picture() { return grab().toImage(); }

 protected:
  void OpenTarget(const QString& target) override { opened.push_back(target); }
};

// The rows of the label's picture that hold any ink (a colour other than the bottom-right corner's background).
std::pair<int, int> InkRows(const QImage& picture) {
  const QColor background = picture.pixelColor(picture.width() - 1, picture.height() - 1);
  int first = picture.height(), last = -1;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (picture.pixelColor(x, y) != background) first = std::min(first, y), last = std::max(last, y);
  return {first, last};
}

// With an end ellipsis a text wider than the label is drawn on one line, cut so that it ends in an ellipsis
// within the label's width; a text that fits, and any text of a label without it, is drawn whole.
TEST(CcStaticLabel, AnEndEllipsisCutsATextTooWideOnOneLine) {
  const QString wide = QStringLiteral("A special build for the drawing office of the northern site, not for release");
  const struct Case {
    const char* what;
    DWORD style;
    QString text;
    bool cut;
  } cases[] = {
      {"too wide, right-aligned", CcStaticLabel::SS_RIGHT | CcStaticLabel::SS_ENDELLIPSIS, wide, true},
      {"too wide, left-aligned", CcStaticLabel::SS_ENDELLIPSIS, wide, true},
      {"fits", CcStaticLabel::SS_RIGHT | CcStaticLabel::SS_ENDELLIPSIS, QStringLiteral("Beta 2"), false},
      {"no ellipsis", CcStaticLabel::SS_RIGHT, wide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Label label(c.text, c.style | CcStaticLabel::SS_NOPREFIX);
    label.resize(200, 80);
    const QString shown = label.ShownText();
    const QFontMetrics metrics(label.LabelFont());
    const auto [top, bottom] = InkRows(label.Picture());
    ASSERT_LE(top, bottom) << "nothing drawn";
    if (!c.cut) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    const bool ellipsis = shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("..."));
    EXPECT_TRUE(ellipsis) << shown.toStdString();
    const QString kept = shown.left(shown.size() - (shown.endsWith(QChar(0x2026)) ? 1 : 3));
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_TRUE(c.text.startsWith(kept)) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), label.contentsRect().width());
    EXPECT_LT(bottom - top, metrics.lineSpacing()) << "drawn on more than one line";
  }
  // The same text without the ellipsis wraps onto further lines, which the check above would see.
  Label wrapped(wide, CcStaticLabel::SS_RIGHT | CcStaticLabel::SS_NOPREFIX);
  wrapped.resize(200, 80);
  const auto [top, bottom] = InkRows(wrapped.Picture());
  EXPECT_GT(bottom - top, QFontMetrics(wrapped.LabelFont()).lineSpacing());
}

TEST(CcStaticLabel, ALinkTakesItsLook) {
  struct Case {
    const char* text;
    const char* target;
    const char* shown;
    const char* linked;
  } cases[] = {{"", "https://example.org/", "https://example.org/", "https://example.org/"},
               {"Home page", "https://example.org/", "Home page", "https://example.org/"},
               {"Its own text", "", "Its own text", "Its own text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Label label(QString::fromUtf8(c.text));
    const QString target = QString::fromUtf8(c.target);
    label.SetLink(&target);
    EXPECT_TRUE(label.IsLink());
    EXPECT_EQ(label.text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(label.LinkTarget(), QString::fromUtf8(c.linked));
    EXPECT_EQ(label.TextColor(), RGB(0, 0, 255));
    EXPECT_TRUE(label.LabelFont().underline());
    ASSERT_TRUE(label.LinkCursor());
    EXPECT_EQ(label.LinkCursor()->shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label.toolTip(), QString::fromUtf8(c.linked));
    EXPECT_TRUE(label.StaticStyle() & CcStaticLabel::SS_NOTIFY);
    EXPECT_GT(Count(label.Picture(), QColor(0, 0, 255)), 0);
  }
  Label empty;
  const QString nothing;
  empty.SetLink(&nothing);  // no text and no target: no link
  EXPECT_FALSE(empty.IsLink());
  EXPECT_FALSE(empty.StaticStyle() & CcStaticLabel::SS_NOTIFY);
  Label unlinked(QStringLiteral("text"));
  const QString target = QStringLiteral("https://example.org/");
  unlinked.SetLink(&target);
  unlinked.SetLink(nullptr);
  EXPECT_FALSE(unlinked.IsLink());
  EXPECT_TRUE(unlinked.LinkTarget().isEmpty());
  EXPECT_FALSE(unlinked.StaticStyle() & CcStaticLabel::SS_NOTIFY);
}

TEST(CcStaticLabel, AClickOpensTheTargetOrNotifiesTheOwner) {
  Label link(QStringLiteral("Open me"));
  const QString empty;
  link.SetLink(&empty);
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(link.opened, (std::vector<QString>{"Open me"}));  // an empty target opens the label's own text

  Label notifying(QStringLiteral("Tell me"));
  const QString target = QStringLiteral("https://example.org/");
  notifying.SetLink(&target, true);
  QSignalSpy spy(&notifying, &CcStaticLabel::notified);
  QTest::mouseClick(&notifying, Qt::LeftButton);
  EXPECT_TRUE(notifying.opened.empty());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), CcStaticLabel::kLinkNotification);

  Label plain(QStringLiteral("Not a link"));
  QTest::mouseClick(&plain, Qt::LeftButton);
  EXPECT_TRUE(plain.opened.empty());
}

TEST(CcStaticLabel, BlinkingTextVanishesIntoASetBackgroundOnly) {
  for (bool withBackground : {false, true}) {
    SCOPED_TRACE(withBackground);
    Label label(QStringLiteral("WWWWWW"));
    label.SetTextColor(RGB(200, 0, 0));
    if (withBackground) label.SetBackgroundColor(RGB(255, 255, 0));
    label.SetBlinkText(true);
    EXPECT_TRUE(label.BlinkTimerRunning());
    EXPECT_EQ(label.BlinkMode(), 1);
    EXPECT_FALSE(label.BlinkPhase());
    EXPECT_EQ(Count(label.Picture(), QColor(200, 0, 0)) > 0, !withBackground);
    label.Blink();
    EXPECT_GT(Count(label.Picture(), QColor(200, 0, 0)), 0);
    label.SetBlinkText(false);
    EXPECT_FALSE(label.BlinkTimerRunning());
    EXPECT_EQ(label.BlinkMode(), 0);
  }
  Label background;
  background.SetBlinkBackground(true);
  EXPECT_EQ(background.BlinkMode(), 2);
  background.SetBlinkBackground(false);
  EXPECT_EQ(background.BlinkMode(), 2);  // switching off leaves the mode
  EXPECT_FALSE(background.BlinkTimerRunning());
}

TEST(CcStaticLabel, BackgroundsSolidGradientAndTransparent) {
  Label solid;
  solid.SetBackgroundColor(RGB(0, 128, 0));
  EXPECT_EQ(QColor(solid.Picture().pixel(5, 5)), QColor(0, 128, 0));

  Label gradient;
  gradient.SetBackgroundColor(RGB(255, 255, 255), RGB(0, 0, 0), true);
  const QImage picture = gradient.Picture();
  // 200 pixels: 100 bands of 2, stepping 255 * 256 / 100 = 652 in 8.8 fixed point.
  EXPECT_EQ(QColor(picture.pixel(0, 5)), QColor(0, 0, 0));
  EXPECT_EQ(QColor(picture.pixel(101, 5)), QColor(127, 127, 127));
  EXPECT_EQ(QColor(picture.pixel(199, 5)), QColor(252, 252, 252));

  // Over themed dialog backgrounds a label becomes transparent when it is redrawn.
  CcStaticLabel themed;
  EXPECT_FALSE(themed.IsTransparent());
  themed.SetBackgroundColor(RGB(0, 128, 0));
  EXPECT_TRUE(themed.IsTransparent());
  QWidget parent;
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  parent.setPalette(palette);
  parent.setAutoFillBackground(true);
  auto* inside = new CcStaticLabel(&parent);
  inside->SetBackgroundColor(RGB(0, 128, 0));
  parent.resize(100, 40);
  inside->resize(100, 40);
  EXPECT_EQ(QColor(parent.grab().toImage().pixel(5, 5)), QColor(10, 20, 30));
}

TEST(CcStaticLabel, FontChanges) {
  Label label(QStringLiteral("text"));
  label.SetBold(true).SetItalic(true).SetUnderline(true).SetPointSize(14).SetFaceName(QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(label.LabelFont().weight(), QFont::Bold);
  EXPECT_TRUE(label.LabelFont().italic());
  EXPECT_TRUE(label.LabelFont().underline());
  EXPECT_EQ(label.LabelFont().pointSize(), 14);
  EXPECT_EQ(label.LabelFont().family(), QStringLiteral("DejaVu Serif"));
  label.SetBold(false);
  EXPECT_EQ(label.LabelFont().weight(), QFont::Normal);
}

TEST(CcStaticLabel, EmbossingAndImages) {
  Label embossed(QStringLiteral("WWWWWW"));
  embossed.SetEmbossColor(RGB(255, 0, 0));
  EXPECT_EQ(Count(embossed.Picture(), QColor(255, 0, 0)), 0);
  embossed.SetEmbossed(true);
  EXPECT_GT(Count(embossed.Picture(), QColor(255, 0, 0)), 0);

  CcImageList images;
  ASSERT_TRUE(CcCreateImageListFromResource(images, IDB_STRIP24, 0, 4, CLR_TOPLEFT));
  Label pictured(QStringLiteral("Text"));
  pictured.SetImageList(&images).SetImage(0).SetImageGap(4);
  const QImage picture = pictured.Picture();
  EXPECT_EQ(QColor(picture.pixel(8, 15)), QColor(200, 30, 30));  // the first cell's colour, vertically centred
}

TEST(CcStaticLabel, SubclassedIntoADialogItTakesTheStaticStyle) {
  CcDialog dialog(*DialogTemplate::Load(nullptr, IDD_EVERY_CONTROL));
  auto* label = new CcStaticLabel;
  ASSERT_TRUE(dialog.subclassItem(IDC_RIGHT, label));
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(label->StaticStyle() & 0x1F, CcStaticLabel::SS_RIGHT);
  EXPECT_EQ(label->LabelFont(), dialog.font());
}

TEST(CcStaticLabel, Pictures) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto add = [&](const QString& text, DWORD style = 0) {
    auto* label = new CcStaticLabel(&window, style);
    label->SetVisualStyleFlags(0);
    label->setText(text);
    label->setMinimumHeight(26);
    layout->addWidget(label);
    return label;
  };
  const QString target = QStringLiteral("https://example.org/help");
  add(QStringLiteral("A link to the help pages"))->SetLink(&target);
  add(QStringLiteral("Bold and italic on a solid background"))->SetBold(true).SetItalic(true).SetBackgroundColor(RGB(255, 255, 200));
  add(QStringLiteral("White text on a gradient"), CcStaticLabel::SS_CENTER | CcStaticLabel::SS_CENTERIMAGE)
      ->SetTextColor(RGB(255, 255, 255))
      .SetBackgroundColor(RGB(0, 64, 160), RGB(0, 0, 40), true);
  add(QStringLiteral("Embossed, right-aligned"), CcStaticLabel::SS_RIGHT)->SetEmbossed(true, true).SetPointSize(12);
  static CcImageList images;
  CcCreateImageListFromResource(images, IDB_STRIP24, 0, 4, CLR_TOPLEFT);
  add(QStringLiteral("With an image"))->SetImageList(&images).SetImage(2).SetImageGap(6);
  window.resize(300, 200);
  window.show();
  SaveScreens(window, QStringLiteral("static-labels"));
}

}  // namespace
