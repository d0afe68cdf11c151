// Colour arithmetic of the library's drawing: COLORREF values (0x00BBGGRR), conversion to and from packed
// hue/luminance/saturation, lightening, luminance adjustment and blending. Pure functions, no state.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Packed HLS: hue (0-255 for 0-360 degrees) in bits 0-7, luminance (0-255) in bits 8-15, saturation (0-255) in
// bits 16-23.
constexpr BYTE CcHlsHue(DWORD hls) { return static_cast<BYTE>(hls & 0xFF); }
constexpr BYTE CcHlsLuminance(DWORD hls) { return static_cast<BYTE>((hls >> 8) & 0xFF); }
constexpr BYTE CcHlsSaturation(DWORD hls) { return static_cast<BYTE>((hls >> 16) & 0xFF); }
constexpr DWORD CcMakeHls(BYTE hue, BYTE luminance, BYTE saturation) {
  return static_cast<DWORD>(hue) | (static_cast<DWORD>(luminance) << 8) | (static_cast<DWORD>(saturation) << 16);
}

DWORD CcRgbToHls(COLORREF color);
COLORREF CcHlsToRgb(DWORD hls);
// Halfway to white in luminance, saturation cut to 34 %; hue kept.
COLORREF CcLightenColor(COLORREF color);
// The shell's luminance adjustment with n = trunc(factor x 1000) tenths of a percent of the current luminance,
// on the shell's 0-240 HLS scale and kept within it: 0.15 lightens by 15 %, -0.15 darkens by 15 %.
COLORREF CcAdjustLuma(COLORREF color, double factor);
// Per channel first x weight + second x (1 - weight), truncated; above 255 gives 255.
COLORREF CcBlendColor(COLORREF first, COLORREF second, float weight);

CV_END_EXPORTS
