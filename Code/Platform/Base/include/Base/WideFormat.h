// The platform's wide printf conventions, implemented once and shared by every formatting entry point.
//
// Conversions: %s %ls %ws wide (char16_t) string, a null pointer printing "(null)"; %S %hs narrow UTF-8
// string; %c wide character, %C %hc narrow character (a byte read as Latin-1), %lc %wc wide; %d %i %u %o %x
// %X 32 bits, 'h' 16, 'hh' 8, 'l' 32 (LONG), 'll' and 'I64' 64, 'I' 'z' 't' 'j' pointer size; %p 16 upper-case
// hex digits; %e %E %f %F %g %G %a %A as C (exponent of at least two digits); flags - + space # 0; width and
// precision as digits or '*'; %%. %n, an unknown conversion or a lone '%' at the end make the call fail:
// -1 with errno EINVAL and nothing written.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <cstdarg>
#include <string>

CV_BEGIN_EXPORTS

// Appends the formatted text to out. Returns the number of units appended, or -1 (out unchanged, errno
// EINVAL) for an invalid format.
int CvFormatAppendV(std::u16string& out, const char16_t* format, va_list args);
// The formatted text; empty for an invalid format.
std::u16string CvFormat(const char16_t* format, ...);
std::u16string CvFormatV(const char16_t* format, va_list args);

// Units the text needs without the NUL, or -1 (EINVAL) for an invalid format.
int _vscwprintf(const char16_t* format, va_list args);
int _scwprintf(const char16_t* format, ...);

// Writes at most count units: when the text and its NUL fit, the length; when exactly count units, the
// length without a NUL; when longer, the first count units unterminated and -1. A null buffer with count 0
// gives the length needed. -1 with EINVAL and the buffer untouched for an invalid format or null argument.
int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);
int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...);

// The length written (NUL-terminated). Text that does not fit in size units with its NUL, an invalid format
// or a null argument is an invalid parameter: buffer[0] = 0 (when usable), -1 with errno EINVAL (ERANGE for
// a too small buffer).
int vswprintf_s(char16_t* buffer, size_t size, const char16_t* format, va_list args);
int swprintf_s(char16_t* buffer, size_t size, const char16_t* format, ...);
template <size_t N>
int swprintf_s(char16_t (&buffer)[N], const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vswprintf_s(buffer, N, format, args);
  va_end(args);
  return n;
}

// At most 1024 units with the NUL; returns the units written without the NUL (-1 for an invalid format).
extern "C" int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
extern "C" int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);

// Safe-string functions. S_OK; STRSAFE_E_INSUFFICIENT_BUFFER with the text truncated and terminated;
// STRSAFE_E_INVALID_PARAMETER for a size of 0 or over STRSAFE_MAX_CCH, a null argument or an invalid format
// (the destination, when usable, is then emptied).
constexpr size_t STRSAFE_MAX_CCH = 2147483647;
extern "C" {
HRESULT StringCchVPrintfW(LPWSTR dest, size_t size, LPCWSTR format, va_list args);
HRESULT StringCchPrintfW(LPWSTR dest, size_t size, LPCWSTR format, ...);
HRESULT StringCchCopyW(LPWSTR dest, size_t size, LPCWSTR src);
HRESULT StringCchCatW(LPWSTR dest, size_t size, LPCWSTR src);
// *length (optional) receives the length when a NUL lies within max units; else STRSAFE_E_INVALID_PARAMETER
// and *length 0.
HRESULT StringCchLengthW(LPCWSTR s, size_t max, size_t* length);
}

CV_END_EXPORTS
