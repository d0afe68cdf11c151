// The colour sets of bars, hot items and highlights in the library's looks, computed from the visual-style
// flags and the system colours they depend on. Pure functions: the drawing routines fetch the flags and the
// colours, keep the results in their caches and pass the sets on.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

// Visual-style flags.
constexpr DWORD CC_STYLE_THEMES = 0x1;            // visual styles in use
constexpr DWORD CC_STYLE_OFFICE = 0x4;            // the first alternative look: scheme-coloured gradients
constexpr DWORD CC_STYLE_GRADIENT_CAPTION = 0x8;  // the second: follows the gradient caption colours
constexpr DWORD CC_STYLE_SCHEME_MASK = 0xF0000;   // 1 blue, 2 silver, 3 olive
constexpr DWORD CC_STYLE_SCHEME_SHIFT = 16;

// What the colour sets are made of: the visual-style flags and the system colours they read.
struct CcColorScheme {
  DWORD styleFlags;
  COLORREF buttonHighlight;            // COLOR_BTNHIGHLIGHT
  COLORREF buttonShadow;               // COLOR_BTNSHADOW
  COLORREF buttonFace;                 // COLOR_BTNFACE
  COLORREF gradientInactiveCaption;    // COLOR_GRADIENTINACTIVECAPTION
  COLORREF menuHighlight;              // COLOR_MENUHILIGHT
  COLORREF highlight;                  // COLOR_HIGHLIGHT
};

struct CcColorPair {
  COLORREF light;
  COLORREF dark;
};

// Bars and menu columns: the scheme's colours in the first alternative look, the button highlight and face in
// the second without themes, else the button highlight and shadow.
CcColorPair CcComputeBarColors(const CcColorScheme& scheme);
// Hot and pressed items: a warm orange pair, or the inactive caption gradient in the second look without the
// first look and without themes.
CcColorPair CcComputeHotColors(const CcColorScheme& scheme);
// The fill of a selected item.
COLORREF CcComputeHighlightColor(const CcColorScheme& scheme);

CV_END_EXPORTS
