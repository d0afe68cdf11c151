// UTF-16 (char16_t) versions of the wide C run-time and Win32 string functions.
//
// The run-time names are C++ overloads taking char16_t, so they coexist with the C library's wchar_t
// functions of the same name. Case mapping is the simple Unicode mapping per code point, independent of
// any locale; ordinal case-insensitive comparison compares code units after simple lower-case folding.
// Linguistic comparison (CompareStringW, lstrcmpW, lstrcmpiW, StrCmpLogicalW) goes through a collator of
// the locale. All functions are thread-safe.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <string>
#include <string_view>

CV_BEGIN_EXPORTS

using errno_t = int;
constexpr size_t _TRUNCATE = static_cast<size_t>(-1);
constexpr errno_t STRUNCATE = 80;

// ---- Length, copy, concatenation ----------------------------------------------------------------------

size_t wcslen(const char16_t* s);
size_t wcsnlen(const char16_t* s, size_t max);
// The _s functions return 0, or EINVAL (null argument) / ERANGE (dst too small). On failure dst (when
// usable) is set to the empty string. wcsncpy_s with count _TRUNCATE copies what fits and returns STRUNCATE.
errno_t wcscpy_s(char16_t* dst, size_t dstSize, const char16_t* src);
errno_t wcsncpy_s(char16_t* dst, size_t dstSize, const char16_t* src, size_t count);
errno_t wcscat_s(char16_t* dst, size_t dstSize, const char16_t* src);
template <size_t N>
errno_t wcscpy_s(char16_t (&dst)[N], const char16_t* src) { return wcscpy_s(dst, N, src); }
template <size_t N>
errno_t wcsncpy_s(char16_t (&dst)[N], const char16_t* src, size_t count) { return wcsncpy_s(dst, N, src, count); }
template <size_t N>
errno_t wcscat_s(char16_t (&dst)[N], const char16_t* src) { return wcscat_s(dst, N, src); }
// A copy in malloc memory (the caller frees it with free), or null when out of memory or s is null.
char16_t* _wcsdup(const char16_t* s);

// ---- Comparison and search ----------------------------------------------------------------------------

// Ordinal: negative, zero or positive as the first differing code unit.
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t count);
// Ordinal after simple lower-case folding of each code unit.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t count);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);
char16_t* wcsstr(char16_t* s, const char16_t* sub);

// ---- Numbers ------------------------------------------------------------------------------------------

// Skip white space, take a sign and digits of the base (0: 0x.. hex, 0.. octal, else decimal; 16 also
// accepts 0x), stop at the first other character. Results clamp to the 32-bit range (errno ERANGE);
// *end points after the last digit used, or at s when there was none.
LONG wcstol(const char16_t* s, char16_t** end, int base);
ULONG wcstoul(const char16_t* s, char16_t** end, int base);
LONGLONG _wcstoi64(const char16_t* s, char16_t** end, int base);
LONG _wtol(const char16_t* s);
int _wtoi(const char16_t* s);
LONGLONG _wtoi64(const char16_t* s);

// ---- Case and character classes ----------------------------------------------------------------------

char16_t towupper(char16_t c);
char16_t towlower(char16_t c);
int iswalnum(char16_t c);
int iswalpha(char16_t c);
int iswdigit(char16_t c);
int iswspace(char16_t c);
int iswupper(char16_t c);
int iswlower(char16_t c);
int iswxdigit(char16_t c);
// Code-point (int) forms: they take char, int and wchar_t arguments, which would otherwise be ambiguous
// between the char16_t forms and the C library's wint_t ones. Values outside Unicode map to themselves.
int towupper(int c);
int towlower(int c);
int iswalnum(int c);
int iswalpha(int c);
int iswdigit(int c);
int iswspace(int c);
int iswupper(int c);
int iswlower(int c);
int iswxdigit(int c);
// In place; 0, or EINVAL when s is null or not terminated within size.
errno_t _wcsupr_s(char16_t* s, size_t size);
errno_t _wcslwr_s(char16_t* s, size_t size);
template <size_t N>
errno_t _wcsupr_s(char16_t (&s)[N]) { return _wcsupr_s(s, N); }
template <size_t N>
errno_t _wcslwr_s(char16_t (&s)[N]) { return _wcslwr_s(s, N); }

// ---- Paths --------------------------------------------------------------------------------------------

// Splits "X:\dir\name.ext" ('\' or '/'). Any output may be null with size 0 to skip it. Returns 0, EINVAL
// (null path, or null output with a size) or ERANGE (an output too small; all outputs are then emptied).
errno_t _wsplitpath_s(const char16_t* path, char16_t* drive, size_t driveSize, char16_t* dir, size_t dirSize,
                      char16_t* fname, size_t fnameSize, char16_t* ext, size_t extSize);

// ---- Win32 string functions ---------------------------------------------------------------------------

constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr DWORD NORM_IGNORENONSPACE = 0x00000002;
constexpr DWORD NORM_IGNORESYMBOLS = 0x00000004;
constexpr DWORD SORT_DIGITSASNUMBERS = 0x00000008;
constexpr DWORD LINGUISTIC_IGNORECASE = 0x00000010;
constexpr DWORD NORM_IGNOREKANATYPE = 0x00010000;
constexpr DWORD NORM_IGNOREWIDTH = 0x00020000;
constexpr DWORD SORT_STRINGSORT = 0x00001000;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;

extern "C" {
// When the pointer's value is below 0x10000 it is a single character (in the low word) and the mapped
// character is returned the same way; otherwise the string is mapped in place and returned.
LPWSTR CharUpperW(LPWSTR s);
LPWSTR CharLowerW(LPWSTR s);
// Maps len units in place; returns len.
DWORD CharUpperBuffW(LPWSTR s, DWORD len);
DWORD CharLowerBuffW(LPWSTR s, DWORD len);

int lstrlenW(LPCWSTR s);  // 0 for null
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
// Linguistic comparison in the user's default locale; lstrcmpiW ignores case. -1, 0 or 1.
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
// CSTR_LESS_THAN / CSTR_EQUAL / CSTR_GREATER_THAN; a negative length means NUL-terminated. 0 with
// ERROR_INVALID_PARAMETER (null string, locale naming no locale) or ERROR_INVALID_FLAGS (unknown flag).
int CompareStringW(LCID locale, DWORD flags, LPCWSTR a, int aLen, LPCWSTR b, int bLen);
// Case-insensitive linguistic comparison in which runs of digits compare as numbers ("a9" < "a10"). -1, 0, 1.
int StrCmpLogicalW(LPCWSTR a, LPCWSTR b);
}

// ---- C++ helpers --------------------------------------------------------------------------------------

// Ordinal case-insensitive equality / comparison (as _wcsicmp).
bool CvIEquals(std::u16string_view a, std::u16string_view b);
int CvICompare(std::u16string_view a, std::u16string_view b);
std::u16string CvToUpper(std::u16string_view s);
std::u16string CvToLower(std::u16string_view s);

CV_END_EXPORTS
