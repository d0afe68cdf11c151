// Texts of the control library: the text-or-id convention, loading and formatting of texts.
//
// Text-or-id: a pointer-sized value that is either a NUL-terminated UTF-16 text or, when its value is at most
// 0xFFFF, the id of a string in the string table of the application's resource module (CcGetAppResourceModule). A
// null value means "no text". Every operation of the library that takes a caption, a prompt or a format takes
// it in this form. None of these operations keeps state between calls.
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

using CcTextOrId = const char16_t*;

// True when the value is a string id (or null) rather than a text.
inline bool CcIsTextId(CcTextOrId text) { return reinterpret_cast<ULONG_PTR>(text) <= 0xFFFF; }
// The value that stands for string id.
inline CcTextOrId CcTextId(UINT id) { return reinterpret_cast<CcTextOrId>(static_cast<ULONG_PTR>(id)); }

// The control library's own resource library ("CclRes.DLL": the pictures and texts of its windows), searched for
// on first use; null when it is nowhere. CcSetResourceModule puts another module (not owned) in its place.
HMODULE CcGetResourceModule();
void CcSetResourceModule(HMODULE module);
// The application's resource module, whose string table text-or-id ids name: the application's language library
// once the application object loaded one, else null (the program itself). The module is not owned.
HMODULE CcGetAppResourceModule();
void CcSetAppResourceModule(HMODULE module);

// The text; empty for null or for an id that names no string. CcLoadText is the same operation.
CString CcLoadString(CcTextOrId text);
CString CcLoadText(CcTextOrId text);
// String id of module in language (0: the module's default choice); empty for a null module.
CString CcLoadModuleString(HMODULE module, UINT id, LANGID language);
// printf-style formatting (the platform's wide conventions) of the loaded format; empty for a null format.
// CcFormatText is the same operation.
CString CcFormatString(CcTextOrId format, ...);
CString CcFormatText(CcTextOrId format, ...);
// The index-th line (from 0) of the text split at line feeds; empty when there is none.
CString CcGetSubString(CcTextOrId text, int index);
// The text with its %NAME% references to environment variables expanded; a reference to a variable that is
// not set stays as it is.
CString CcExpandEnvStrings(const char16_t* text);
// A new BSTR the caller frees; null for null. Throws _com_error E_OUTOFMEMORY when allocation fails.
BSTR CcBstrFromIdOrText(CcTextOrId text);
// The quality put into every font the library creates (ClearType natural quality).
int CcGetFontQuality();

CV_END_EXPORTS
