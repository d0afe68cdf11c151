#include <Ccl/CcCreditsAnimation.h>

#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A roll of one heading and one name, with fixed fonts and colours like a program's credits.
class TestCredits : public CcCreditsAnimation {
 public:
  explicit TestCredits(const QRect& area, bool withFonts = true) : CcCreditsAnimation(area), withFonts_(withFonts) {}

 protected:
  void AddFonts() override {
    if (!withFonts_) return;
    QFont font;
    font.setPixelSize(16);
    font.setStyleStrategy(QFont::NoAntialias);
    AddFont(font);
  }
  void AddColors() override {
    AddColor(QColor(0, 0, 0x80));
    AddColor(Qt::black);
  }
  void AddScript() override {
    AddLine(QStringLiteral("Heading"), 0, 0);
    AddSpace(15);
    AddLine(QStringLiteral("Name"), -1, 1);
  }

 private:
  bool withFonts_;
};

int LineHeight() {
  QFont font;
  font.setPixelSize(16);
  font.setStyleStrategy(QFont::NoAntialias);
  return QFontMetrics(font).boundingRect(QStringLiteral("Wy")).height();
}

TEST(CcCreditsAnimation, ScriptLinesKeepTheCurrentFontAndColourAndEnterFromBelow) {
  TestCredits credits(QRect(0, 0, 120, 50));
  credits.StepFrame();
  EXPECT_EQ(credits.Script(), QStringList({QStringLiteral("S:50"), QStringLiteral("00:00:Heading"), QStringLiteral("S:15"), QStringLiteral("00:01:Name")}));
  EXPECT_EQ(credits.TotalHeight(), 50 + 15 + 2 * LineHeight());
  EXPECT_EQ(credits.TextImage().size(), QSize(120, credits.TotalHeight()));
}

TEST(CcCreditsAnimation, EachFrameScrollsOneStepAndWrapsAtTheEnd) {
  TestCredits credits(QRect(0, 0, 120, 50));
  EXPECT_EQ(credits.ScrollOffset(), 0);
  credits.StepFrame();
  EXPECT_EQ(credits.ScrollOffset(), 1);
  const int total = credits.TotalHeight();
  for (int frame = 1; frame < total - 1; ++frame) credits.StepFrame();
  EXPECT_EQ(credits.ScrollOffset(), total - 1);
  credits.StepFrame();
  EXPECT_EQ(credits.ScrollOffset(), 0);
  credits.StepFrame();
  EXPECT_EQ(credits.ScrollOffset(), 1);
}

TEST(CcCreditsAnimation, WithoutAFontNothingIsDrawnOrScrolled) {
  TestCredits credits(QRect(0, 0, 120, 50), false);
  credits.StepFrame();
  credits.StepFrame();
  EXPECT_EQ(credits.ScrollOffset(), 0);
  EXPECT_TRUE(credits.TextImage().isNull());
}

// The shadow lies 2 pixels right of and below the text: the text's lowest-right ink has shadow ink beyond it.
TEST(CcCreditsAnimation, TheShadowFallsTwoPixelsRightAndBelowTheText) {
  TestCredits credits(QRect(0, 0, 120, 50));
  credits.SetShadowColor(QColor(0xC4, 0xC4, 0xC4));
  credits.StepFrame();
  const QImage& image = credits.TextImage();
  int textRight = -1, shadowRight = -1, textBottom = -1, shadowBottom = -1;
  for (int y = 50; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 255) continue;
      if (pixel == QColor(0xC4, 0xC4, 0xC4)) {
        shadowRight = qMax(shadowRight, x);
        shadowBottom = qMax(shadowBottom, y);
      } else if (pixel.red() < 0x40 && pixel.green() < 0x40) {
        textRight = qMax(textRight, x);
        textBottom = qMax(textBottom, y);
      }
    }
  }
  ASSERT_GE(textRight, 0);
  EXPECT_EQ(shadowRight - textRight, 2);
  EXPECT_EQ(shadowBottom - textBottom, 2);
}

// A picture of the program's resources above a name.
class PictureCredits : public TestCredits {
 public:
  PictureCredits(const QRect& area, const QString& picture) : TestCredits(area), picture_(picture) {}

 protected:
  void AddScript() override {
    AddPicture(picture_);
    AddLine(QStringLiteral("Name"), 0, 1);
  }

 private:
  QString picture_;
};

// The rows of the roll's image that hold ink, and the columns between which it lies.
QRect InkBounds(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).alpha() > 0) ink |= QRect(x, y, 1, 1);
  return ink;
}

TEST(CcCreditsAnimation, PicturesAreCentredAndAMissingOneEndsTheRendering) {
  PictureCredits credits(QRect(0, 0, 120, 50), QStringLiteral("credits_picture"));
  credits.StepFrame();
  EXPECT_EQ(credits.Script().at(1), QStringLiteral("B:credits_picture"));
  EXPECT_EQ(credits.TotalHeight(), 50 + 32 + LineHeight());
  const QImage& image = credits.TextImage();
  const QRect picture = InkBounds(image.copy(0, 50, 120, 32));
  EXPECT_GE(picture.left(), 28);
  EXPECT_LE(picture.right(), 28 + 63);
  EXPECT_GT(picture.width(), 32);  // the picture's own pixels, not only a white box made transparent
  EXPECT_FALSE(InkBounds(image.copy(0, 50 + 32, 120, LineHeight())).isEmpty());  // the name below it

  PictureCredits missing(QRect(0, 0, 120, 50), QStringLiteral("NO_SUCH_PICTURE"));
  missing.StepFrame();
  EXPECT_EQ(missing.TotalHeight(), 50 + LineHeight());
  EXPECT_TRUE(InkBounds(missing.TextImage()).isEmpty());
  missing.StepFrame();
  EXPECT_EQ(missing.ScrollOffset(), 2);  // the blank roll still runs
}

TEST(CcCreditsAnimation, PaintShowsTheRollInsideItsRectangleOnly) {
  TestCredits credits(QRect(10, 10, 120, 50));
  QImage target(200, 100, QImage::Format_ARGB32_Premultiplied);
  for (int frame = 0; frame < 50 + 1; ++frame) credits.StepFrame();  // the heading is now in view
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    credits.Paint(painter);
  }
  bool inkInside = false, inkOutside = false;
  for (int y = 0; y < target.height(); ++y)
    for (int x = 0; x < target.width(); ++x)
      if (target.pixelColor(x, y) != QColor(Qt::white)) (QRect(10, 10, 120, 50).contains(x, y) ? inkInside : inkOutside) = true;
  EXPECT_TRUE(inkInside);
  EXPECT_FALSE(inkOutside);
}

}  // namespace
