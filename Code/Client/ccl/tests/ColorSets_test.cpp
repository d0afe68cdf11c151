#include <Ccl/ColorSets.h>

#include <gtest/gtest.h>

namespace {

CcColorScheme Scheme(DWORD flags) {
  return {flags, RGB(255, 255, 255), RGB(160, 160, 160), RGB(240, 240, 240), RGB(185, 209, 234),
          RGB(51, 153, 255), RGB(0, 120, 215)};
}

DWORD WithScheme(DWORD flags, DWORD scheme) { return flags | (scheme << CC_STYLE_SCHEME_SHIFT); }

TEST(ColorSets, BarColors) {
  const COLORREF caption = RGB(185, 209, 234);
  struct Case {
    DWORD flags;
    COLORREF light, dark;
  } cases[] = {
      {WithScheme(CC_STYLE_OFFICE | CC_STYLE_THEMES, 1), RGB(203, 225, 252), RGB(126, 166, 225)},
      {WithScheme(CC_STYLE_OFFICE | CC_STYLE_THEMES, 2), RGB(225, 226, 236), RGB(150, 148, 178)},
      {WithScheme(CC_STYLE_OFFICE | CC_STYLE_THEMES, 3), RGB(234, 240, 207), RGB(178, 193, 140)},
      {WithScheme(CC_STYLE_OFFICE, 0), CcAdjustLuma(caption, 0.15), CcAdjustLuma(caption, -0.15)},
      {CC_STYLE_GRADIENT_CAPTION, RGB(255, 255, 255), RGB(240, 240, 240)},
      {CC_STYLE_GRADIENT_CAPTION | CC_STYLE_THEMES, RGB(255, 255, 255), RGB(160, 160, 160)},
      {0, RGB(255, 255, 255), RGB(160, 160, 160)},
      {WithScheme(CC_STYLE_THEMES, 1), RGB(255, 255, 255), RGB(160, 160, 160)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    CcColorPair bar = CcComputeBarColors(Scheme(c.flags));
    EXPECT_EQ(bar.light, c.light);
    EXPECT_EQ(bar.dark, c.dark);
  }
}

TEST(ColorSets, HotAndHighlightColors) {
  const COLORREF caption = RGB(185, 209, 234);
  const COLORREF orangeLight = RGB(251, 230, 148), orangeDark = RGB(239, 150, 21);
  struct Case {
    DWORD flags;
    COLORREF hotLight, hotDark, highlight;
  } cases[] = {
      {0, orangeLight, orangeDark, RGB(0, 120, 215)},
      {CC_STYLE_THEMES, orangeLight, orangeDark, RGB(51, 153, 255)},
      {CC_STYLE_OFFICE | CC_STYLE_THEMES, orangeLight, orangeDark, orangeLight},
      {CC_STYLE_GRADIENT_CAPTION, CcAdjustLuma(caption, 0.15), caption, caption},
      {CC_STYLE_GRADIENT_CAPTION | CC_STYLE_THEMES, orangeLight, orangeDark, CcAdjustLuma(orangeDark, 0.15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    CcColorPair hot = CcComputeHotColors(Scheme(c.flags));
    EXPECT_EQ(hot.light, c.hotLight);
    EXPECT_EQ(hot.dark, c.hotDark);
    EXPECT_EQ(CcComputeHighlightColor(Scheme(c.flags)), c.highlight);
  }
}

}  // namespace
