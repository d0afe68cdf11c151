#include <Ccl/Color.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Color, RgbToHls) {
  struct Case {
    COLORREF rgb;
    BYTE hue, luminance, saturation;
  } cases[] = {
      {RGB(0, 0, 0), 0, 0, 0},          {RGB(255, 255, 255), 0, 255, 0},   {RGB(128, 128, 128), 0, 128, 0},
      {RGB(255, 0, 0), 255, 127, 255},  {RGB(0, 255, 0), 85, 127, 255},    {RGB(0, 0, 255), 170, 127, 255},
      {RGB(255, 255, 0), 42, 127, 255}, {RGB(0, 255, 255), 127, 127, 255}, {RGB(203, 225, 252), 150, 227, 227},
      {RGB(126, 166, 225), 152, 175, 158},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
    DWORD hls = CcRgbToHls(c.rgb);
    EXPECT_EQ(CcHlsHue(hls), c.hue);
    EXPECT_EQ(CcHlsLuminance(hls), c.luminance);
    EXPECT_EQ(CcHlsSaturation(hls), c.saturation);
  }
}

TEST(Color, HlsToRgbIsGreyWithoutSaturation) {
  for (BYTE hue : {0, 40, 170, 255}) {
    EXPECT_EQ(CcHlsToRgb(CcMakeHls(hue, 77, 0)), RGB(77, 77, 77));
  }
}

// Hue, luminance and saturation are truncated to bytes, so a round trip may lose a few steps, never more.
TEST(Color, RoundTripsStayWithinFourSteps) {
  for (COLORREF c : {RGB(255, 0, 0), RGB(0, 0, 255), RGB(12, 200, 90), RGB(203, 225, 252), RGB(150, 148, 178),
                     RGB(178, 193, 140), RGB(251, 230, 148), RGB(239, 150, 21), RGB(1, 2, 3)}) {
    SCOPED_TRACE(testing::Message() << std::hex << c);
    COLORREF back = CcHlsToRgb(CcRgbToHls(c));
    EXPECT_LE(std::abs(GetRValue(back) - GetRValue(c)), 4);
    EXPECT_LE(std::abs(GetGValue(back) - GetGValue(c)), 4);
    EXPECT_LE(std::abs(GetBValue(back) - GetBValue(c)), 4);
  }
}

TEST(Color, Lighten) {
  EXPECT_EQ(CcLightenColor(RGB(0, 0, 0)), RGB(127, 127, 127));
  EXPECT_EQ(CcLightenColor(RGB(255, 255, 255)), RGB(255, 255, 255));
  COLORREF lighter = CcLightenColor(RGB(0, 0, 255));
  DWORD hls = CcRgbToHls(lighter);
  EXPECT_NEAR(CcHlsLuminance(hls), 127 + (255 - 127) / 2, 2);
  EXPECT_NEAR(CcHlsSaturation(hls), 255 * 34 / 100, 2);
  EXPECT_GT(GetBValue(lighter), GetRValue(lighter));
}

TEST(Color, AdjustLumaMovesLuminanceByTenthsOfAPercent) {
  EXPECT_EQ(CcAdjustLuma(RGB(100, 100, 100), 0.0), RGB(100, 100, 100));
  EXPECT_EQ(CcAdjustLuma(RGB(100, 100, 100), 0.15), RGB(115, 115, 115));
  EXPECT_EQ(CcAdjustLuma(RGB(100, 100, 100), -0.15), RGB(85, 85, 85));
  EXPECT_EQ(CcAdjustLuma(RGB(240, 240, 240), 0.5), RGB(255, 255, 255));
  EXPECT_EQ(CcAdjustLuma(RGB(0, 0, 0), 0.5), RGB(0, 0, 0));
  COLORREF darker = CcAdjustLuma(RGB(126, 166, 225), -0.15);
  EXPECT_LT(CcHlsLuminance(CcRgbToHls(darker)), CcHlsLuminance(CcRgbToHls(RGB(126, 166, 225))));
  EXPECT_NEAR(CcHlsHue(CcRgbToHls(darker)), CcHlsHue(CcRgbToHls(RGB(126, 166, 225))), 2);
}

TEST(Color, Blend) {
  struct Case {
    COLORREF first, second;
    float weight;
    COLORREF expected;
  } cases[] = {
      {RGB(255, 0, 0), RGB(0, 0, 255), 1.0f, RGB(255, 0, 0)},
      {RGB(255, 0, 0), RGB(0, 0, 255), 0.0f, RGB(0, 0, 255)},
      {RGB(200, 100, 0), RGB(100, 200, 50), 0.5f, RGB(150, 150, 25)},
      {RGB(255, 255, 255), RGB(255, 255, 255), 1.5f, RGB(255, 255, 255)},
      {RGB(10, 10, 10), RGB(11, 11, 11), 0.25f, RGB(10, 10, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(CcBlendColor(c.first, c.second, c.weight), c.expected);
}

}  // namespace
