// Code pages. CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 are UTF-8 (console output and the files this
// system writes are UTF-8); single-byte code pages such as 437, 850 and 1252 convert through ICU's tables.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

extern "C" {
// Lengths of -1 mean NUL-terminated input, and the count then includes the NUL. An output size of 0 asks
// for the size needed. Returns the units / bytes written (or needed); 0 with ERROR_INVALID_PARAMETER (null
// input, zero or negative length, unknown code page), ERROR_INSUFFICIENT_BUFFER (output too small) or
// ERROR_NO_UNICODE_TRANSLATION (ill-formed input with MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS).
// Without those flags ill-formed input becomes U+FFFD; a character the code page lacks becomes defaultChar
// ('?' when null) and sets *usedDefaultChar.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);

UINT GetACP();    // CP_UTF8
UINT GetOEMCP();  // CP_UTF8
BOOL IsValidCodePage(UINT codePage);

// Writes src as UTF-8 with its NUL. dst must hold 3 bytes per unit of src plus one: the platform call
// takes no size, so callers size the buffer from the text. src and dst must not overlap. FALSE with
// ERROR_INVALID_PARAMETER for null arguments.
BOOL CharToOemW(LPCWSTR src, LPSTR dst);
}

CV_END_EXPORTS
