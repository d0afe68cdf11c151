#include "diag/KsHResultText.h"

#include "KsHResultNames.h"

#include <Base/LocalMemory.h>
#include <Base/Utf.h>
#include <Resources/FormatMessage.h>

#include <cstdio>

namespace {

std::u16string HexForm(HRESULT code) {
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT 0x%8.8x", static_cast<unsigned>(code));
  return Utf8ToWide(text);
}

bool IsWin32Facility(HRESULT code) { return (static_cast<DWORD>(code) & 0x1FFF0000u) == 0x00070000u; }

}  // namespace

std::u16string KsFormatMessageText(HRESULT code, DWORD language) {
  LPWSTR buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::u16string text = length && buffer ? std::u16string(buffer, length) : std::u16string();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  return text.empty() ? HexForm(code) : text;
}

std::u16string KsFormatHResult(HRESULT code, bool withMessage) {
  if (const char16_t* name = KsFindHResultName(code)) return std::u16string(name) + u" (" + HexForm(code) + u")";
  std::u16string result;
  if (IsWin32Facility(code)) {
    result = Utf8ToWide("System Error=" + std::to_string(static_cast<DWORD>(code) & 0xFFFFu));
  }
  if (withMessage) {
    const std::u16string message = KsFormatMessageText(code, 0);
    if (!message.empty()) {
      if (!result.empty()) result += u"; ";
      result += message;
    }
  }
  if (result.empty()) return HexForm(code);
  if (result.find(u"HRESULT") == std::u16string::npos) result += u" (" + HexForm(code) + u")";
  return result;
}
