// Which looks are in force for the process: visual styles, themed dialog backgrounds and the two alternative
// looks of menus and bars, decided once from the desktop's style and the user's "VisualStyles" setting (DWORD of
// the component "CCL"), and again only when a caller passes kCcStyleDecideAgain.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

class CcVisualStyles;

// Visual-style flags.
constexpr DWORD kCcStyleThemes = 0x1;            // visual styles in use
constexpr DWORD kCcStyleThemedDialogs = 0x2;     // themed dialog backgrounds
constexpr DWORD kCcStyleOfficeColors = 0x4;      // first alternative look of menus and bars
constexpr DWORD kCcStyleGradientColors = 0x8;    // second alternative look, after the gradient captions
constexpr DWORD kCcStyleSchemeMask = 0xF0000;    // 1 "NormalColor", 2 "Metallic", 3 "Homestead", 0 other
constexpr DWORD kCcStyleOfficeLook = kCcStyleOfficeColors | kCcStyleGradientColors;

// Arguments of the two deciding functions.
constexpr DWORD kCcStyleCheckThemes = 0x1;       // check whether themes may be used
constexpr DWORD kCcStyleConsultRegistry = 0x2;   // the user's "VisualStyles" setting takes part
constexpr DWORD kCcStyleKeepAppProperties = 0x4; // do not set the theme's application properties
constexpr DWORD kCcStyleDecideAgain = 0x8000;    // forget the decisions made before

CV_BEGIN_EXPORTS

// The process's theme functions, or null when themes are off. Without kCcStyleCheckThemes and
// kCcStyleConsultRegistry the object is returned whatever was decided.
CcVisualStyles* CcGetVisualStyles(DWORD flags);
// The visual-style flags (callers pass 3).
DWORD CcGetVisualStyleFlags(DWORD flags);
// With themed dialog backgrounds the window gets them and the result is true; otherwise its theme is switched off.
bool CcApplyDialogTheme(HWND window, DWORD flags);
// The scheme field (already shifted into 0xF0000) of a theme's colour name, compared without regard to case.
DWORD CcThemeSchemeOfColorName(const char16_t* colorName);
// Whether the desktop draws captions with gradients; on Qt they are, as on a themed desktop. A test may say
// otherwise (the next decision takes it).
bool CcGradientCaptions();
void CcSetGradientCaptions(bool on);

CV_END_EXPORTS
