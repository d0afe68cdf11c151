#include <Base/Errors.h>
#include <Base/Locale.h>
#include <Base/WideString.h>

#include <unicode/uchar.h>
#include <unicode/ucol.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsCodePoint(int c) { return c >= 0 && c <= 0x10FFFF; }

// Simple case mapping of one BMP unit; surrogates and mappings leaving the BMP keep the unit.
char16_t MapUnit(char16_t c, bool upper) {
  if (c < 0x80) {
    if (upper && c >= 'a' && c <= 'z') return c - 32;
    if (!upper && c >= 'A' && c <= 'Z') return c + 32;
    return c;
  }
  if (IsHigh(c) || IsLow(c)) return c;
  UChar32 m = upper ? u_toupper(c) : u_tolower(c);
  return m <= 0xFFFF ? static_cast<char16_t>(m) : c;
}

// Maps len units in place, code point by code point; a surrogate pair maps to a pair.
void MapInPlace(char16_t* s, size_t len, bool upper) {
  for (size_t i = 0; i < len; ++i) {
    if (IsHigh(s[i]) && i + 1 < len && IsLow(s[i + 1])) {
      UChar32 cp = 0x10000 + ((s[i] - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      UChar32 m = upper ? u_toupper(cp) : u_tolower(cp);
      if (m >= 0x10000) {
        s[i] = static_cast<char16_t>(0xD800 + ((m - 0x10000) >> 10));
        s[i + 1] = static_cast<char16_t>(0xDC00 + ((m - 0x10000) & 0x3FF));
      }
      ++i;
    } else {
      s[i] = MapUnit(s[i], upper);
    }
  }
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int DigitValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Parses per the wcstol rules into a magnitude saturated at UINT64_MAX. Returns false when no digit was read.
bool ParseInteger(const char16_t* s, int base, bool& negative, uint64_t& value, bool& overflow,
                  const char16_t*& end) {
  const char16_t* p = s;
  while (*p && iswspace(*p)) ++p;
  negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16;
  if ((base == 0 || base == 16) && hexPrefix) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    base = *p == '0' ? 8 : 10;
  }
  value = 0;
  overflow = false;
  const char16_t* first = p;
  for (; DigitValue(*p) < base; ++p) {
    uint64_t d = static_cast<uint64_t>(DigitValue(*p));
    if (value > (UINT64_MAX - d) / static_cast<uint64_t>(base)) overflow = true;
    value = overflow ? UINT64_MAX : value * base + d;
  }
  end = p == first ? s : p;
  return p != first;
}

// Signed parse clamped to [lo, hi].
int64_t ParseSigned(const char16_t* s, char16_t** end, int base, int64_t lo, int64_t hi) {
  bool negative = false, overflow = false;
  uint64_t mag = 0;
  const char16_t* stop = s;
  if (!s || (base != 0 && (base < 2 || base > 36))) {
    errno = EINVAL;
    if (end) *end = const_cast<char16_t*>(s);
    return 0;
  }
  bool any = ParseInteger(s, base, negative, mag, overflow, stop);
  if (end) *end = const_cast<char16_t*>(stop);
  if (!any) return 0;
  uint64_t limit = negative ? static_cast<uint64_t>(-(lo + 1)) + 1 : static_cast<uint64_t>(hi);
  if (overflow || mag > limit) {
    errno = ERANGE;
    return negative ? lo : hi;
  }
  return negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

// Collators cached per locale and option set; a set-up collator is safe for concurrent comparisons.
UCollator* CollatorFor(const std::string& locale, DWORD flags, bool numeric) {
  static std::mutex mutex;
  static auto& cache = *new std::map<std::string, UCollator*>;  // never destroyed: threads may compare at exit
  std::string key = locale + "|" + std::to_string(flags) + (numeric ? "n" : "");
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(locale.c_str(), &status);
  if (U_FAILURE(status)) return nullptr;
  bool ignoreCase = flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
  bool ignoreNonSpace = flags & NORM_IGNORENONSPACE;
  UColAttributeValue strength = ignoreNonSpace ? UCOL_PRIMARY : ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY;
  ucol_setAttribute(c, UCOL_STRENGTH, strength, &status);
  if (ignoreNonSpace && !ignoreCase) ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_ON, &status);
  if (flags & NORM_IGNORESYMBOLS) ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
  if (numeric || (flags & SORT_DIGITSASNUMBERS)) ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  cache[key] = c;
  return c;
}

int Collate(const std::string& locale, DWORD flags, bool numeric, const char16_t* a, int32_t aLen,
            const char16_t* b, int32_t bLen) {
  UCollator* c = CollatorFor(locale, flags, numeric);
  if (!c) c = CollatorFor("", flags, numeric);
  if (!c) return Sign(std::u16string_view(a, aLen).compare(std::u16string_view(b, bLen)));
  UCollationResult r = ucol_strcoll(c, reinterpret_cast<const UChar*>(a), aLen, reinterpret_cast<const UChar*>(b),
                                    bLen);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Copies n units of src into an output of the _wsplitpath_s family; false when it does not fit.
bool PutPart(char16_t* out, size_t size, const char16_t* src, size_t n) {
  if (!out) return true;
  if (n + 1 > size) return false;
  std::memcpy(out, src, n * sizeof(char16_t));
  out[n] = 0;
  return true;
}

void ClearPart(char16_t* out, size_t size) {
  if (out && size) out[0] = 0;
}

}  // namespace

size_t wcslen(const char16_t* s) { return std::char_traits<char16_t>::length(s); }

size_t wcsnlen(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

errno_t wcscpy_s(char16_t* dst, size_t dstSize, const char16_t* src) {
  if (!dst || dstSize == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcsnlen(src, dstSize);
  if (n == dstSize) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memmove(dst, src, (n + 1) * sizeof(char16_t));
  return 0;
}

errno_t wcsncpy_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count) {
  if (!dst || dstSize == 0) return EINVAL;
  if (!src) {
    dst[0] = 0;
    return count == 0 ? 0 : EINVAL;
  }
  size_t n = wcsnlen(src, count == _TRUNCATE ? dstSize : count);
  if (n >= dstSize) {
    if (count == _TRUNCATE) {
      std::memmove(dst, src, (dstSize - 1) * sizeof(char16_t));
      dst[dstSize - 1] = 0;
      return STRUNCATE;
    }
    dst[0] = 0;
    return ERANGE;
  }
  std::memmove(dst, src, n * sizeof(char16_t));
  dst[n] = 0;
  return 0;
}

errno_t wcscat_s(char16_t* dst, size_t dstSize, const char16_t* src) {
  if (!dst || dstSize == 0) return EINVAL;
  size_t used = wcsnlen(dst, dstSize);
  if (!src || used == dstSize) {
    dst[0] = 0;
    return EINVAL;
  }
  size_t n = wcslen(src);
  if (used + n >= dstSize) {
    dst[0] = 0;
    return ERANGE;
  }
  std::memmove(dst + used, src, (n + 1) * sizeof(char16_t));
  return 0;
}

char16_t* _wcsdup(const char16_t* s) {
  if (!s) return nullptr;
  size_t bytes = (wcslen(s) + 1) * sizeof(char16_t);
  auto* copy = static_cast<char16_t*>(std::malloc(bytes));
  if (copy) std::memcpy(copy, s, bytes);
  return copy;
}

int wcscmp(const char16_t* a, const char16_t* b) { return wcsncmp(a, b, SIZE_MAX); }

int wcsncmp(const char16_t* a, const char16_t* b, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) break;
  }
  return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }

int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count) {
  if (!a || !b) {
    errno = EINVAL;
    return INT_MAX;
  }
  for (size_t i = 0; i < count; ++i) {
    char16_t x = MapUnit(a[i], false), y = MapUnit(b[i], false);
    if (x != y) return x < y ? -1 : 1;
    if (!x) break;
  }
  return 0;
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c)); }

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) {
  return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c));
}

const char16_t* wcsstr(const char16_t* s, const char16_t* sub) {
  std::u16string_view hay(s);
  size_t at = hay.find(std::u16string_view(sub));
  return at == std::u16string_view::npos ? nullptr : s + at;
}
char16_t* wcsstr(char16_t* s, const char16_t* sub) {
  return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), sub));
}

LONG wcstol(const char16_t* s, char16_t** end, int base) {
  return static_cast<LONG>(ParseSigned(s, end, base, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const char16_t* s, char16_t** end, int base) {
  bool negative = false, overflow = false;
  uint64_t mag = 0;
  const char16_t* stop = s;
  if (!s || (base != 0 && (base < 2 || base > 36))) {
    errno = EINVAL;
    if (end) *end = const_cast<char16_t*>(s);
    return 0;
  }
  bool any = ParseInteger(s, base, negative, mag, overflow, stop);
  if (end) *end = const_cast<char16_t*>(stop);
  if (!any) return 0;
  if (overflow || mag > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  // As in C, a minus sign negates in the unsigned type.
  return negative ? static_cast<ULONG>(0u - static_cast<uint32_t>(mag)) : static_cast<ULONG>(mag);
}

LONGLONG _wcstoi64(const char16_t* s, char16_t** end, int base) {
  return ParseSigned(s, end, base, INT64_MIN, INT64_MAX);
}

LONG _wtol(const char16_t* s) { return wcstol(s, nullptr, 10); }
int _wtoi(const char16_t* s) { return wcstol(s, nullptr, 10); }
LONGLONG _wtoi64(const char16_t* s) { return _wcstoi64(s, nullptr, 10); }

char16_t towupper(char16_t c) { return MapUnit(c, true); }
char16_t towlower(char16_t c) { return MapUnit(c, false); }
int iswalnum(char16_t c) { return u_isalnum(c) ? 1 : 0; }
int iswalpha(char16_t c) { return u_isalpha(c) ? 1 : 0; }
int iswdigit(char16_t c) { return u_isdigit(c) ? 1 : 0; }
int iswspace(char16_t c) { return (c >= 9 && c <= 13) || u_isUWhiteSpace(c) ? 1 : 0; }
int iswupper(char16_t c) { return u_isUUppercase(c) ? 1 : 0; }
int iswlower(char16_t c) { return u_isULowercase(c) ? 1 : 0; }
int iswxdigit(char16_t c) { return DigitValue(c) < 16 ? 1 : 0; }

int towupper(int c) {
  if (c >= 0 && c <= 0xFFFF) return MapUnit(static_cast<char16_t>(c), true);
  return IsCodePoint(c) ? u_toupper(c) : c;
}
int towlower(int c) {
  if (c >= 0 && c <= 0xFFFF) return MapUnit(static_cast<char16_t>(c), false);
  return IsCodePoint(c) ? u_tolower(c) : c;
}
int iswalnum(int c) { return IsCodePoint(c) && u_isalnum(c) ? 1 : 0; }
int iswalpha(int c) { return IsCodePoint(c) && u_isalpha(c) ? 1 : 0; }
int iswdigit(int c) { return IsCodePoint(c) && u_isdigit(c) ? 1 : 0; }
int iswspace(int c) { return c >= 0 && c <= 0xFFFF ? iswspace(static_cast<char16_t>(c)) : 0; }
int iswupper(int c) { return IsCodePoint(c) && u_isUUppercase(c) ? 1 : 0; }
int iswlower(int c) { return IsCodePoint(c) && u_isULowercase(c) ? 1 : 0; }
int iswxdigit(int c) { return c >= 0 && c <= 0xFFFF ? iswxdigit(static_cast<char16_t>(c)) : 0; }

errno_t _wcsupr_s(char16_t* s, size_t size) {
  if (!s) return EINVAL;
  size_t n = wcsnlen(s, size);
  if (n == size) {
    if (size) s[0] = 0;
    return EINVAL;
  }
  MapInPlace(s, n, true);
  return 0;
}

errno_t _wcslwr_s(char16_t* s, size_t size) {
  if (!s) return EINVAL;
  size_t n = wcsnlen(s, size);
  if (n == size) {
    if (size) s[0] = 0;
    return EINVAL;
  }
  MapInPlace(s, n, false);
  return 0;
}

errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveSize, char16_t* dir, size_t dirSize,
                      char16_t* fname, size_t fnameSize, char16_t* ext, size_t extSize) {
  bool badOut = (!drive && driveSize) || (!dir && dirSize) || (!fname && fnameSize) || (!ext && extSize);
  if (!path || badOut) return EINVAL;
  const char16_t* p = path;
  size_t driveLen = (p[0] && p[1] == ':') ? 2 : 0;
  p += driveLen;
  const char16_t* lastSep = nullptr;
  for (const char16_t* q = p; *q; ++q)
    if (*q == '\\' || *q == '/') lastSep = q;
  const char16_t* name = lastSep ? lastSep + 1 : p;
  const char16_t* dot = wcsrchr(name, u'.');
  const char16_t* endName = dot ? dot : name + wcslen(name);
  bool ok = PutPart(drive, driveSize, path, driveLen) && PutPart(dir, dirSize, p, name - p) &&
            PutPart(fname, fnameSize, name, endName - name) &&
            PutPart(ext, extSize, endName, wcslen(endName));
  if (ok) return 0;
  ClearPart(drive, driveSize);
  ClearPart(dir, dirSize);
  ClearPart(fname, fnameSize);
  ClearPart(ext, extSize);
  return ERANGE;
}

LPWSTR CharUpperW(LPWSTR s) {
  auto v = reinterpret_cast<uintptr_t>(s);
  if (v < 0x10000) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(MapUnit(static_cast<char16_t>(v), true)));
  MapInPlace(s, wcslen(s), true);
  return s;
}

LPWSTR CharLowerW(LPWSTR s) {
  auto v = reinterpret_cast<uintptr_t>(s);
  if (v < 0x10000) return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(MapUnit(static_cast<char16_t>(v), false)));
  MapInPlace(s, wcslen(s), false);
  return s;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD len) {
  if (!s) return 0;
  MapInPlace(s, len, true);
  return len;
}

DWORD CharLowerBuffW(LPWSTR s, DWORD len) {
  if (!s) return 0;
  MapInPlace(s, len, false);
  return len;
}

int lstrlenW(LPCWSTR s) { return s ? static_cast<int>(wcslen(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  std::memmove(dst, src, (wcslen(src) + 1) * sizeof(char16_t));
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  lstrcpyW(dst + wcslen(dst), src);
  return dst;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  int r = CompareStringW(LOCALE_USER_DEFAULT, 0, a ? a : u"", -1, b ? b : u"", -1);
  return r - 2;
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  int r = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a ? a : u"", -1, b ? b : u"", -1);
  return r - 2;
}

int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen) {
  constexpr DWORD kKnown = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_DIGITSASNUMBERS |
                           LINGUISTIC_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | SORT_STRINGSORT;
  if (!a || !b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~kKnown) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  std::string name = CvIcuLocaleOf(locale);
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int r = Collate(name, flags, false, a, aLen < 0 ? -1 : aLen, b, bLen < 0 ? -1 : bLen);
  return r + 2;
}

int StrCmpLogicalW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  return Collate(CvIcuLocaleOf(LOCALE_USER_DEFAULT), NORM_IGNORECASE, true, a, -1, b, -1);
}

bool CvIEquals(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && CvICompare(a, b) == 0; }

int CvICompare(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = MapUnit(a[i], false), y = MapUnit(b[i], false);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::u16string CvToUpper(std::u16string_view s) {
  std::u16string out(s);
  MapInPlace(out.data(), out.size(), true);
  return out;
}

std::u16string CvToLower(std::u16string_view s) {
  std::u16string out(s);
  MapInPlace(out.data(), out.size(), false);
  return out;
}
