#include <Ccl/ColorSets.h>

namespace {

constexpr double kLumaStep = 0.15;

bool Has(const CcColorScheme& s, DWORD flag) { return (s.styleFlags & flag) != 0; }

DWORD SchemeOf(const CcColorScheme& s) { return (s.styleFlags & CC_STYLE_SCHEME_MASK) >> CC_STYLE_SCHEME_SHIFT; }

CcColorPair OfficeBarColors(const CcColorScheme& s) {
  switch (SchemeOf(s)) {
    case 1: return {RGB(203, 225, 252), RGB(126, 166, 225)};
    case 2: return {RGB(225, 226, 236), RGB(150, 148, 178)};
    case 3: return {RGB(234, 240, 207), RGB(178, 193, 140)};
    default:
      return {CcAdjustLuma(s.gradientInactiveCaption, kLumaStep), CcAdjustLuma(s.gradientInactiveCaption, -kLumaStep)};
  }
}

}  // namespace

CcColorPair CcComputeBarColors(const CcColorScheme& s) {
  if (Has(s, CC_STYLE_OFFICE)) return OfficeBarColors(s);
  if (Has(s, CC_STYLE_GRADIENT_CAPTION) && !Has(s, CC_STYLE_THEMES)) return {s.buttonHighlight, s.buttonFace};
  return {s.buttonHighlight, s.buttonShadow};
}

CcColorPair CcComputeHotColors(const CcColorScheme& s) {
  if (Has(s, CC_STYLE_GRADIENT_CAPTION) && !Has(s, CC_STYLE_OFFICE) && !Has(s, CC_STYLE_THEMES)) {
    return {CcAdjustLuma(s.gradientInactiveCaption, kLumaStep), s.gradientInactiveCaption};
  }
  return {RGB(251, 230, 148), RGB(239, 150, 21)};
}

COLORREF CcComputeHighlightColor(const CcColorScheme& s) {
  COLORREF color = Has(s, CC_STYLE_THEMES) ? s.menuHighlight : s.highlight;
  CcColorPair hot = CcComputeHotColors(s);
  if (Has(s, CC_STYLE_OFFICE)) {
    color = Has(s, CC_STYLE_GRADIENT_CAPTION) ? CcAdjustLuma(hot.dark, kLumaStep) : hot.light;
  } else if (Has(s, CC_STYLE_GRADIENT_CAPTION)) {
    color = Has(s, CC_STYLE_THEMES) ? CcAdjustLuma(hot.dark, kLumaStep) : s.gradientInactiveCaption;
  }
  return color;
}
