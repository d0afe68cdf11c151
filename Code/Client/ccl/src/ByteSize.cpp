#include <Ccl/ByteSize.h>

#include <Ccl/Language.h>

#include <Base/Locale.h>
#include <Base/WideFormat.h>

#include <array>
#include <string>

namespace {

std::u16string LocaleText(LCID locale, LCTYPE type, const char16_t* fallback) {
  std::array<char16_t, 16> buffer{};
  int n = GetLocaleInfoW(locale, type, buffer.data(), static_cast<int>(buffer.size()));
  return n > 1 ? std::u16string(buffer.data()) : std::u16string(fallback);
}

// Three significant digits of a value at least 1, truncated rather than rounded.
std::u16string ThreeDigits(double value, const std::u16string& decimal) {
  if (value >= 100) return CvFormat(u"%d", static_cast<int>(value));
  int scaled = value >= 10 ? static_cast<int>(value * 10) : static_cast<int>(value * 100);
  int decimals = value >= 10 ? 1 : 2;
  int divisor = decimals == 1 ? 10 : 100;
  return CvFormat(u"%d", scaled / divisor) + decimal + CvFormat(decimals == 1 ? u"%01d" : u"%02d", scaled % divisor);
}

std::u16string ShortSize(LONGLONG bytes, LCID locale) {
  if (bytes < 1024) return CvFormat(u"%lld bytes", bytes);
  static constexpr const char16_t* kUnits[] = {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit + 1 < static_cast<int>(std::size(kUnits))) {
    value /= 1024;
    ++unit;
  }
  return ThreeDigits(value, LocaleText(locale, LOCALE_SDECIMAL, u".")) + u" " + kUnits[unit];
}

std::u16string Grouped(LONGLONG bytes, LCID locale) {
  std::u16string digits = CvFormat(u"%lld", bytes);
  std::u16string separator = LocaleText(locale, LOCALE_STHOUSAND, u",");
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, separator);
  return digits;
}

}  // namespace

CString CcFormatByteSize(LONGLONG bytes, LCID locale, CcTextOrId zeroText, CcTextOrId exactFormat) {
  if (bytes == 0 && zeroText) return CcLoadString(zeroText);
  CString text(ShortSize(bytes, locale));
  if (bytes > 1024 && exactFormat) {
    std::u16string number = Grouped(bytes, locale);
    text += u" (";
    text += CcFormatString(exactFormat, number.c_str());
    text += u")";
  }
  return text;
}

CString CcFormatByteSize(LONGLONG bytes) { return CcFormatByteSize(bytes, CcGetCurrentLcid(), nullptr, nullptr); }
