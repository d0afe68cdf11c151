// Computer names: this computer's names, their comparison and display. Names are compared as upper-cased UTF-16
// texts in full, never through a narrow code page, so two different non-ASCII names never count as one computer.
#include <KsTools/KsToolsConnection.h>

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>
#include <Security/Accounts.h>

#include <cstring>
#include <string>

namespace {

constexpr UINT kLocalComputerText = 509;
constexpr size_t kLongestNormalised = KS_COMPUTER_NAME_BUFFER - 1;

bool IsEmpty(LPCWSTR name) { return !name || !*name; }

// This computer's name in format; false when it cannot be read.
bool ThisComputer(COMPUTER_NAME_FORMAT format, std::u16string* name) {
  DWORD size = 0;
  GetComputerNameExW(format, nullptr, &size);
  if (size == 0) return false;
  std::u16string buffer(size, u'\0');
  if (!GetComputerNameExW(format, buffer.data(), &size)) return false;
  buffer.resize(size);
  *name = std::move(buffer);
  return true;
}

// The upper-cased name, this computer's in format when name is empty; false when that cannot be read.
bool Normalised(LPCWSTR name, COMPUTER_NAME_FORMAT format, std::u16string* out) {
  if (!IsEmpty(name)) {
    *out = CvToUpper(name);
    return true;
  }
  std::u16string own;
  if (!ThisComputer(format, &own)) return false;
  *out = CvToUpper(own);
  return true;
}

// text cut to at most limit bytes without splitting a character.
std::string CutUtf8(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

BSTR Copy(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

}  // namespace

int KsNormalizeComputerName(LPCWSTR name, char* buffer, BOOL useDns) {
  std::memset(buffer, 0, KS_COMPUTER_NAME_BUFFER);
  std::u16string upper;
  if (!Normalised(name, useDns ? ComputerNameDnsFullyQualified : ComputerNameNetBIOS, &upper)) return 0;
  const std::string narrow = CutUtf8(WideToUtf8(upper), kLongestNormalised);
  std::memcpy(buffer, narrow.data(), narrow.size());
  return 1;
}

bool KsIsSameComputer(LPCWSTR a, LPCWSTR b) {
  if (IsEmpty(a) && IsEmpty(b)) return true;
  std::u16string first, second;
  const bool readA = Normalised(a, ComputerNameNetBIOS, &first);
  const bool readB = Normalised(b, ComputerNameNetBIOS, &second);
  if (readA && readB && first == second) return true;
  if (!IsEmpty(a) && !IsEmpty(b)) return false;
  return Normalised(a, ComputerNameDnsFullyQualified, &first) &&
         Normalised(b, ComputerNameDnsFullyQualified, &second) && first == second;
}

BSTR KsGetComputerDisplayName(LPCWSTR name) {
  if (!IsEmpty(name)) return SysAllocString(name);
  std::u16string own;
  if (ThisComputer(ComputerNameDnsFullyQualified, &own) && !own.empty()) return Copy(own);
  WCHAR text[256] = {};
  const int length = LoadStringW(GetModuleHandleW(nullptr), kLocalComputerText, text, 256);
  return Copy(std::u16string_view(text, length > 0 ? static_cast<size_t>(length) : 0));
}

BSTR KsLocalComputerDisplayName() { return KsGetComputerDisplayName(nullptr); }
