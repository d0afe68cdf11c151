// The bar painter's kinds that do not depend on the look (the highlights of selected, hot and checked items),
// the gradient between equal colours, and the colour caches that only a reset or a recompute renews.
#include <Ccl/BarDrawing.h>
#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QImage Paint(int kind, DWORD flags) {
  QImage image(20, 12, QImage::Format_RGB32);
  image.fill(Qt::magenta);
  QPainter painter(&image);
  const QRect rect(0, 0, 20, 12);
  CcFillBarBackground(kind, painter, &rect, flags);
  return image;
}

TEST(BarDrawing, HighlightKinds) {
  const QRgb frame = CcQColor(GetSysColor(COLOR_ACTIVECAPTION)).rgb();
  const QRgb highlight = CcQColor(CcGetHighlightColor(0)).rgb();
  const QRgb darker = CcQColor(CcAdjustLuma(CcGetHighlightColor(0), -0.15)).rgb();
  const QRgb none = QColor(Qt::magenta).rgb();
  struct Case {
    int kind;
    DWORD flags;
    QRgb edge;    // a pixel of the frame
    QRgb inside;  // a pixel within
  } cases[] = {
      {4, 0x0, none, none},            // not selected: nothing
      {4, 0x4, frame, highlight},      // selected: filled and framed
      {4, 0x24, frame, none},          // frame only
      {5, 0x0, none, none},
      {5, 0x8, frame, highlight},      // checked
      {5, 0xC, frame, darker},         // checked and hot: darker
      {5, 0x4, frame, highlight},      // hot
  };
  for (const Case& c : cases) {
    const QImage image = Paint(c.kind, c.flags);
    EXPECT_EQ(image.pixel(0, 5), c.edge) << c.kind << " " << std::hex << c.flags;
    EXPECT_EQ(image.pixel(10, 5), c.inside) << c.kind << " " << std::hex << c.flags;
  }
  // Hot with the focus: the bar's gradient, no frame.
  const QImage focus = Paint(5, 0x14);
  EXPECT_NE(focus.pixel(0, 5), frame);
  EXPECT_NE(focus.pixel(10, 0), focus.pixel(10, 11));
}

TEST(BarDrawing, EqualColoursFillSolidly) {
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  CcGradientFill(painter, image.rect(), RGB(10, 20, 30), RGB(10, 20, 30), 0x1);
  painter.end();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(image.pixel(x, y), qRgb(10, 20, 30));
}

TEST(BarDrawing, ColourCachesStandUntilReset) {
  CcResetColorCache();
  COLORREF light = 0, dark = 0;
  EXPECT_EQ(CcGetBarColors(0, &light, &dark), 1);
  COLORREF first = 0, second = 0;
  EXPECT_EQ(CcGetBarColors(0x2, &first, &second), 0);  // from the cache, swapped
  EXPECT_EQ(first, dark);
  EXPECT_EQ(second, light);
  // A new palette changes nothing until the cache is reset or recomputed.
  const QPalette saved = QApplication::palette();
  QPalette changed = saved;
  changed.setColor(QPalette::Light, QColor(1, 2, 3));
  QApplication::setPalette(changed);
  CcGetBarColors(0, &first, &second);
  EXPECT_EQ(first, light);
  EXPECT_EQ(CcGetBarColors(0x20000000, &first, &second), 1);
  EXPECT_EQ(first, RGB(1, 2, 3));  // the gradient look with themes: button highlight and shadow
  QApplication::setPalette(saved);
  CcResetColorCache();
  CcGetBarColors(0, &first, &second);
  EXPECT_EQ(first, light);
}

}  // namespace
