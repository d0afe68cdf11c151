#include "KsObjectId.h"

namespace {

const char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// One group of 8 hexadecimal digits; false when any is no hexadecimal digit.
bool ParseGroup(const OLECHAR* digits, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    int d = HexValue(digits[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

}  // namespace

void KsFormatHex32(OLECHAR* buffer, uint32_t value) {
  for (int i = 0; i < 8; ++i) buffer[i] = kHexDigits[(value >> (28 - 4 * i)) & 0xF];
}

void KsFormatObjectIdText(REFGUID id, OLECHAR* text) {
  text[0] = u'X';
  const std::array<DWORD, 4> groups = GuidToGroups(id);
  for (int g = 0; g < 4; ++g) KsFormatHex32(text + 1 + 8 * g, groups[g]);
  text[KS_OBJECT_ID_TEXT_LENGTH] = 0;
}

HRESULT KsFormatObjectId(REFGUID id, OLECHAR* text) {
  if (!text) return E_POINTER;
  KsFormatObjectIdText(id, text);
  return S_OK;
}

HRESULT KsParseObjectId(const OLECHAR* text, GUID* id) {
  if (!id) return E_POINTER;
  if (!text || text[0] != u'X') return E_FAIL;
  std::array<DWORD, 4> groups{};
  for (int g = 0; g < 4; ++g) {
    // A terminator inside the digits is no hex digit, so shorter texts stop here without reading past them.
    if (!ParseGroup(text + 1 + 8 * g, &groups[g])) return E_FAIL;
  }
  if (text[KS_OBJECT_ID_TEXT_LENGTH] != 0) return E_FAIL;
  *id = GuidFromGroups(groups);
  return S_OK;
}
