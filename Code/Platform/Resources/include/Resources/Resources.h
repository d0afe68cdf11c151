// Resources of a module: the directory (type, id or name, language) -> bytes that Code/Tools/rc.py
// compiles into every module, and the string tables read from it.
//
// Language choice inside a module, for LoadStringW, FindResourceW and message lookups with language 0:
// the thread's UI language, its primary language with the neutral sublanguage, neutral, English (US),
// then any language the module has. Data stays valid while the module is loaded and is read-only.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using HRSRC = struct HRSRC__*;

// An integer resource id passed where a name is expected (ids are below 0x10000).
constexpr LPCWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)); }
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);
inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(10);
inline const LPCWSTR RT_MESSAGETABLE = MAKEINTRESOURCEW(11);
inline const LPCWSTR RT_VERSION = MAKEINTRESOURCEW(16);

extern "C" {
// Copies string id of the module (null: the program) into buffer: at most count - 1 characters, always
// terminated; returns the characters copied. count 0: *(const WCHAR**)buffer receives a read-only pointer
// to the text (not terminated) and the length is returned. 0 when the string is absent or empty
// (ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND), or for a bad handle.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int count);

// Names may be integer ids (MAKEINTRESOURCEW) or texts, compared without case; "#123" is id 123.
// Null with ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or (FindResourceExW with an
// explicit language) ERROR_RESOURCE_LANG_NOT_FOUND. FindResourceExW with language 0 uses the default choice.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The resource's bytes (read-only, valid while the module is loaded); LockResource returns them as a
// pointer. Null / 0 for a resource that is not of this module.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

// The calling thread's UI language: GetUserDefaultUILanguage() until set. SetThreadUILanguage(0) goes back
// to that default; it returns the language now in force.
LANGID GetThreadUILanguage();
LANGID SetThreadUILanguage(LANGID language);
}

CV_END_EXPORTS
