#include <Ccl/Compare.h>

#include <Base/WideString.h>

#include <string_view>

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

const char16_t* TextAt(const void* element) { return *static_cast<const char16_t* const*>(element); }

int Ordinal(const char16_t* left, const char16_t* right) {
  return Sign(std::u16string_view(left ? left : u"").compare(right ? right : u""));
}

int NoCase(const char16_t* left, const char16_t* right) { return Sign(_wcsicmp(left ? left : u"", right ? right : u"")); }

}  // namespace

int CcCompareString(const char16_t* left, const char16_t* right, LCID locale, DWORD flags) {
  if (left == right) return 0;
  if (!left) return -1;
  if (!right) return 1;
  if (!*left || !*right) return *left ? 1 : (*right ? -1 : 0);
  DWORD flagByte = flags & 0xFF;
  if (locale != LOCALE_INVARIANT) {
    int result = CompareStringW(locale, flagByte, left, -1, right, -1);
    return result == 0 ? -1 : result - CSTR_EQUAL;
  }
  return flagByte ? NoCase(left, right) : Ordinal(left, right);
}

int CcCompareBstr(BSTR left, BSTR right) {
  if (left == right) return 0;
  if (!left) return -1;
  if (!right) return 1;
  HRESULT result = VarBstrCmp(left, right, LOCALE_USER_DEFAULT, 0);
  if (result == VARCMP_EQ) return 0;
  return result == VARCMP_GT ? 1 : -1;
}

int CcQsortCompareAscending(const void* left, const void* right) { return Ordinal(TextAt(left), TextAt(right)); }
int CcQsortCompareDescending(const void* left, const void* right) { return Ordinal(TextAt(right), TextAt(left)); }
int CcQsortCompareNoCaseAscending(const void* left, const void* right) { return NoCase(TextAt(left), TextAt(right)); }
int CcQsortCompareNoCaseDescending(const void* left, const void* right) {
  return NoCase(TextAt(right), TextAt(left));
}
