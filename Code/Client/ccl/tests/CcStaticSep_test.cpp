// The separator line: its place and thickness, the progress fill and the caption.
#include <Ccl/CcStaticSep.h>
#include <Ccl/SysColor.h>

#include "Screens.h"

#include <QFontMetrics>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(CcStaticSep, LineAndFillFollowTheOptions) {
  struct Case {
    QSize size;
    DWORD options;
    int minimum, maximum, position;
    QRect line;
    int fillLeft, fillWidth;  // fillWidth -1: no fill
  } cases[] = {
      // Half of 0-100 on a 200-pixel line fills 99 pixels, one pixel in.
      {{200, 20}, 0x4, 0, 100, 50, {0, 9, 200, 2}, 1, 99},
      // Solid lines are 1 + ((options / 2) & 3) thick; 0x2 insets the fill by 2.
      {{200, 20}, 0x5, 0, 100, 50, {0, 8, 200, 3}, 1, 99},
      {{200, 20}, 0x7, 0, 100, 100, {0, 8, 200, 4}, 2, 196},
      {{200, 20}, 0x1, 0, 100, 50, {0, 9, 200, 1}, 0, -1},
      {{200, 20}, 0x3, 0, 100, 50, {0, 9, 200, 2}, 0, -1},
      {{20, 200}, 0x5, 0, 100, 50, {8, 0, 3, 200}, 9, 1},
      // The proportion is the distance from the minimum, and the fill stays within the line.
      {{200, 20}, 0x5, 100, 300, 200, {0, 8, 200, 3}, 1, 99},
      {{200, 20}, 0x5, 0, 100, 500, {0, 8, 200, 3}, 1, 198},
      {{200, 20}, 0x5, 0, 100, -50, {0, 8, 200, 3}, 1, 0},
      {{200, 20}, 0x5, 10, 10, 5, {0, 8, 200, 3}, 0, -1},  // empty range: no fill
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.options << " " << c.position);
    CcStaticSep sep;
    sep.resize(c.size);
    sep.SetOptions(c.options);
    sep.SetRange(c.minimum, c.maximum);
    sep.SetPos(c.position);
    EXPECT_EQ(sep.LineRect(), c.line);
    const QRect fill = sep.FillRect();
    if (c.fillWidth < 0) {
      EXPECT_TRUE(fill.isNull());
    } else {
      EXPECT_EQ(fill.left(), c.fillLeft);
      EXPECT_EQ(fill.width(), c.fillWidth);
    }
  }
}

TEST(CcStaticSep, AVerticalFillGrowsFromTheBottom) {
  CcStaticSep sep;
  sep.resize(20, 200);
  sep.SetOptions(0x5);
  sep.SetPos(50);
  const QRect fill = sep.FillRect();
  EXPECT_EQ(fill.bottom(), sep.LineRect().bottom() - 1);
  EXPECT_EQ(fill.height(), 99);
}

TEST(CcStaticSep, TheFillAndTheCaptionArePainted) {
  CcStaticSep sep(nullptr, CcStaticSep::SS_CENTER);
  sep.resize(200, 20);
  sep.SetOptions(0x5);  // solid, 3 pixels thick, progress
  sep.SetColors(RGB(128, 128, 128), RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 255));
  sep.SetPos(25);
  QImage picture(sep.size(), QImage::Format_RGB32);
  picture.fill(Qt::white);
  sep.render(&picture);
  EXPECT_EQ(QColor(picture.pixel(3, 9)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(picture.pixel(60, 9)), QColor(0, 0, 0));  // the line beyond the fill
  EXPECT_EQ(QColor(picture.pixel(60, 8)), QColor(0, 0, 0));
  sep.SetWindowText(QStringLiteral("Caption"));
  picture.fill(Qt::white);
  sep.render(&picture);
  // The caption's leading blank interrupts the line with the face colour.
  const int width = QFontMetrics(sep.font()).horizontalAdvance(QStringLiteral(" Caption "));
  EXPECT_EQ(QColor(picture.pixel((200 - width) / 2 + 1, 8)), CcQColor(GetSysColor(COLOR_BTNFACE)));
  EXPECT_EQ(QColor(picture.pixel(2, 8)), QColor(0, 0, 0));
}

TEST(CcStaticSep, Pictures) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto add = [&](DWORD style, DWORD options, const QString& text, int position) {
    auto* sep = new CcStaticSep(&window, style);
    sep->SetOptions(options);
    sep->SetWindowText(text);
    sep->SetPos(position);
    sep->setMinimumSize(260, 20);
    layout->addWidget(sep);
  };
  add(0, 0, QStringLiteral("&Etched, left"), 0);
  add(CcStaticSep::SS_CENTER, 0x1, QStringLiteral("Solid, centred"), 0);
  add(CcStaticSep::SS_RIGHT | CcStaticSep::SS_NOPREFIX, 0x1 | 0x4, QStringLiteral("Right & no prefix"), 0);
  add(0, 0x1 | 0x4 | 0x4, QString(), 60);
  window.resize(280, 120);
  window.show();
  SaveScreens(window, QStringLiteral("separator-lines"));
}

}  // namespace
