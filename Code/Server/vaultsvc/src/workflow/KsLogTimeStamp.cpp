#include "KsLogTimeStamp.h"

#include "CKSError.h"
#include "edm/KsEdmCodes.h"
#include "KsProductRoot.h"

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <string_view>

namespace edm {

namespace {

constexpr size_t kMaxStampLength = 63;

// The conversions of the C library's strftime (with the E and O modifiers); anything else after "%" is refused
// rather than copied into every log line.
bool KnownConversion(char16_t c) {
  constexpr std::u16string_view known = u"aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%+";
  return known.find(c) != std::u16string_view::npos;
}

bool FormatIsValid(const std::u16string& format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') continue;
    if (++i < format.size() && (format[i] == u'E' || format[i] == u'O')) ++i;
    if (i >= format.size() || !KnownConversion(format[i])) return false;
  }
  return true;
}

std::u16string ReadStoredFormat() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\Server", &key))) return KsLogTimeStampFormatOf(nullptr);
  OLECHAR buffer[256] = {};
  DWORD type = 0;
  DWORD size = sizeof buffer - sizeof(OLECHAR);
  const LONG read =
      RegQueryValueExW(key, u"LogTimeStampFormat", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return KsLogTimeStampFormatOf(nullptr);
  return KsLogTimeStampFormatOf(buffer);
}

}  // namespace

std::u16string KsLogTimeStampFormatOf(const OLECHAR* value) {
  const std::u16string_view text = value ? std::u16string_view(value) : std::u16string_view();
  if (text.empty() || text.size() > kMaxStampLength || text.find(u'%') == std::u16string_view::npos) {
    return kDefaultLogTimeStampFormat;
  }
  return std::u16string(text);
}

const std::u16string& KsGetLogTimeStampFormat() {
  static const std::u16string format = ReadStoredFormat();
  return format;
}

HRESULT KsFormatLogTimeStamp(CKSError& error, const std::u16string& format, const std::tm& time,
                             std::u16string* stamp) {
  stamp->clear();
  if (!FormatIsValid(format)) return error.Raise(KSEDM_E_INVALID_TIMESTAMPFORMAT, 0, format.c_str());
  char buffer[kMaxStampLength + 1];
  const std::string narrow = WideToUtf8(format);
  const size_t length = std::strftime(buffer, sizeof buffer, narrow.c_str(), &time);
  if (length == 0) return error.Raise(E_UNEXPECTED);  // empty, or longer than the stamp may be
  *stamp = Utf8ToWide(std::string_view(buffer, length));
  return S_OK;
}

}  // namespace edm
