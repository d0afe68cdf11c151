#include "KsVaultAddress.h"

#include "KsProductRoot.h"

#include <Registry/Registry.h>
#include <Security/Accounts.h>

#include <atomic>

namespace {

// -1 unread, else the "EnableFQDNS" value (a race only reads it twice).
std::atomic<long> g_fqdnSetting{-1};

long ReadFqdnSetting() {
  long setting = g_fqdnSetting.load();
  if (setting != -1) return setting;
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\Server", &key))) return 0;  // unread: the next call tries again
  DWORD value = 0;
  setting = SUCCEEDED(KsRegQueryDword(key, u"EnableFQDNS", &value)) && value == 1 ? 1 : 0;
  RegCloseKey(key);
  g_fqdnSetting = setting;
  return setting;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

KsVaultAddress KsSplitVaultAddress(const OLECHAR* address) {
  KsVaultAddress parts;
  const std::u16string text = address ? address : u"";
  if (text.empty()) return parts;
  if (text[0] != u'\\' && (text.size() < 2 || text[1] != u'\\')) {
    parts.hasName = true;
    parts.name = text;
    return parts;
  }
  parts.hasComputer = true;
  const size_t start = text.size() > 2 ? 2 : text.size();
  const size_t slash = text.find(u'\\', start);
  parts.computer = text.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
  if (slash != std::u16string::npos && slash + 1 < text.size()) {
    parts.hasName = true;
    parts.name = text.substr(slash + 1);
  }
  return parts;
}

void KsForgetComputerNameSetting() { g_fqdnSetting = -1; }

bool KsGetLocalComputerName(std::u16string& name) {
  OLECHAR buffer[261] = {};
  DWORD size = 261;
  const BOOL ok = ReadFqdnSetting() == 1 ? GetComputerNameExW(ComputerNameDnsFullyQualified, buffer, &size)
                                         : GetComputerNameW(buffer, &size);
  if (!ok) return false;
  name.assign(buffer, size);
  return true;
}

std::u16string KsDisplayComputerName(std::u16string name) {
  for (char16_t& c : name) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  if (!name.empty() && name[0] >= u'a' && name[0] <= u'z') name[0] = static_cast<char16_t>(name[0] - u'a' + u'A');
  return name;
}

HRESULT KsParseHexId(const OLECHAR* text, BYTE* bytes, size_t count) {
  if (!text || text[0] != u'X' || !bytes) return E_UNEXPECTED;
  const std::u16string digits(text + 1);
  for (char16_t c : digits) {
    if (HexDigit(c) < 0) return E_UNEXPECTED;
  }
  for (size_t i = 0; i < count; ++i) {
    const size_t fromEnd = 2 * (count - i);  // byte i takes the digits at these places from the end
    int high = 0;
    int low = 0;
    if (digits.size() >= fromEnd) high = HexDigit(digits[digits.size() - fromEnd]);
    if (digits.size() >= fromEnd - 1) low = HexDigit(digits[digits.size() - fromEnd + 1]);
    bytes[i] = static_cast<BYTE>(high * 16 + low);
  }
  return S_OK;
}

std::u16string KsFormatHexId(const BYTE* bytes, size_t count) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"X";
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}
