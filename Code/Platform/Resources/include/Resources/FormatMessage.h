// FormatMessageW: message texts from a string, a module's message table or the system's, with inserts.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <cstdarg>

CV_BEGIN_EXPORTS

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

extern "C" {
// The text comes from source (FROM_STRING), from the message table of module source (FROM_HMODULE; null is
// the program) and, when not found there or when only FROM_SYSTEM is given, from the system table. Message
// ids are the full 32-bit values. language 0 tries neutral, the thread's UI language, the user's, the
// system's and English (US); an explicit language missing gives ERROR_RESOURCE_LANG_NOT_FOUND, a missing id
// ERROR_MR_MID_NOT_FOUND.
// Inserts %1..%99 take arguments (ARGUMENT_ARRAY: args is a DWORD_PTR array; otherwise a va_list*) and an
// optional printf conversion between '!' (default !s!). Escapes: %0 ends the text without a line break,
// %n CR LF, %r CR, %t tab, %% %. %! "% " the character. IGNORE_INSERTS copies the text unchanged. The low
// byte: 0 keeps the text's line breaks; 1..254 joins lines and wraps at that width; 0xFF joins lines
// (each line break becomes a space) without wrapping.
// Returns the characters written without the NUL. ALLOCATE_BUFFER: *(LPWSTR*)buffer receives LocalAlloc
// memory the caller frees with LocalFree (at least size characters). Otherwise a text that does not fit
// in size characters with its NUL fails with ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPWSTR buffer, DWORD size,
                     va_list* args);
}

CV_END_EXPORTS
