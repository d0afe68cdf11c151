#include <Ccl/Color.h>

#include <algorithm>
#include <cmath>

namespace {

// ---- The shell's 0-240 HLS scale ------------------------------------------------------------------------

constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;

struct Hls240 {
  int hue, luminance, saturation;
};

Hls240 ToHls240(COLORREF color) {
  int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  int high = std::max({r, g, b}), low = std::min({r, g, b});
  int sum = high + low, delta = high - low;
  Hls240 out{kHlsMax * 2 / 3, (sum * kHlsMax + kRgbMax) / (2 * kRgbMax), 0};
  if (delta == 0) return out;
  out.saturation = out.luminance <= kHlsMax / 2 ? (delta * kHlsMax + sum / 2) / sum
                                                 : (delta * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  auto part = [&](int channel) { return ((high - channel) * (kHlsMax / 6) + delta / 2) / delta; };
  if (r == high) {
    out.hue = part(b) - part(g);
  } else if (g == high) {
    out.hue = kHlsMax / 3 + part(r) - part(b);
  } else {
    out.hue = 2 * kHlsMax / 3 + part(g) - part(r);
  }
  out.hue = (out.hue % kHlsMax + kHlsMax) % kHlsMax;
  return out;
}

int HueToChannel(int m1, int m2, int hue) {
  hue = (hue % kHlsMax + kHlsMax) % kHlsMax;
  if (hue < kHlsMax / 6) return m1 + ((m2 - m1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return m2;
  if (hue < kHlsMax * 2 / 3) return m1 + ((m2 - m1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return m1;
}

BYTE Channel240(int value) { return static_cast<BYTE>(std::clamp((value * kRgbMax + kHlsMax / 2) / kHlsMax, 0, 255)); }

COLORREF FromHls240(const Hls240& hls) {
  if (hls.saturation == 0) {
    BYTE grey = Channel240(hls.luminance);
    return RGB(grey, grey, grey);
  }
  int l = hls.luminance, s = hls.saturation;
  int m2 = l <= kHlsMax / 2 ? (l * (kHlsMax + s) + kHlsMax / 2) / kHlsMax : l + s - (l * s + kHlsMax / 2) / kHlsMax;
  int m1 = 2 * l - m2;
  return RGB(Channel240(HueToChannel(m1, m2, hls.hue + kHlsMax / 3)), Channel240(HueToChannel(m1, m2, hls.hue)),
             Channel240(HueToChannel(m1, m2, hls.hue - kHlsMax / 3)));
}

// ---- The library's packed 0-255 HLS ---------------------------------------------------------------------

float HueChannel(float m1, float m2, float hue) {
  if (hue > 360) hue -= 360;
  if (hue < 0) hue += 360;
  if (hue < 60) return m1 + (m2 - m1) * hue / 60;
  if (hue < 180) return m2;
  if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
  return m1;
}

BYTE ToByte(float value) { return static_cast<BYTE>(std::clamp(static_cast<int>(value * 255), 0, 255)); }

}  // namespace

DWORD CcRgbToHls(COLORREF color) {
  double r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  double high = std::max({r, g, b}), low = std::min({r, g, b});
  double sum = high + low, delta = high - low;
  auto luminance = static_cast<BYTE>(sum / 510 * 255);
  if (delta == 0) return CcMakeHls(0, luminance, 0);
  double saturation = sum / 510 <= 0.5 ? delta / sum : delta / (510 - sum);
  double hue;
  if (b == high) {
    hue = 60 * (4 + (r - g) / delta);
  } else if (g == high) {
    hue = 60 * (2 + (b - r) / delta);
  } else {
    hue = 60 * (6 + (g - b) / delta);
  }
  if (hue > 360) hue -= 360;
  return CcMakeHls(static_cast<BYTE>(hue * 255 / 360), luminance, static_cast<BYTE>(saturation * 255));
}

COLORREF CcHlsToRgb(DWORD hls) {
  float hue = CcHlsHue(hls) * 360.0f / 255.0f;
  float l = CcHlsLuminance(hls) / 255.0f, s = CcHlsSaturation(hls) / 255.0f;
  if (CcHlsSaturation(hls) == 0) return RGB(CcHlsLuminance(hls), CcHlsLuminance(hls), CcHlsLuminance(hls));
  float m2 = l <= 0.5f ? l * (1 + s) : l + s - l * s;
  float m1 = 2 * l - m2;
  return RGB(ToByte(HueChannel(m1, m2, hue + 120)), ToByte(HueChannel(m1, m2, hue)),
             ToByte(HueChannel(m1, m2, hue - 120)));
}

COLORREF CcLightenColor(COLORREF color) {
  DWORD hls = CcRgbToHls(color);
  int l = CcHlsLuminance(hls), s = CcHlsSaturation(hls);
  return CcHlsToRgb(CcMakeHls(CcHlsHue(hls), static_cast<BYTE>(l + (255 - l) * 50 / 100),
                              static_cast<BYTE>(s * 34 / 100)));
}

COLORREF CcAdjustLuma(COLORREF color, double factor) {
  int n = static_cast<int>(std::trunc(factor * 1000));
  if (n == 0) return color;
  Hls240 hls = ToHls240(color);
  hls.luminance = std::clamp(hls.luminance + hls.luminance * n / 1000, 0, kHlsMax);
  return FromHls240(hls);
}

COLORREF CcBlendColor(COLORREF first, COLORREF second, float weight) {
  auto blend = [weight](BYTE a, BYTE b) {
    return static_cast<BYTE>(std::min(static_cast<int>(a * weight + b * (1 - weight)), 255));
  };
  return RGB(blend(GetRValue(first), GetRValue(second)), blend(GetGValue(first), GetGValue(second)),
             blend(GetBValue(first), GetBValue(second)));
}
