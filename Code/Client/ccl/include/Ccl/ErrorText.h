// Texts of Win32 error codes, HRESULTs and COM error objects. Composition never fails: at worst the text is
// empty (or the "unknown error" text with CC_ERROR_UNKNOWN_TEXT).
#pragma once

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

CV_BEGIN_EXPORTS

class _com_error;

constexpr DWORD CC_ERROR_UNKNOWN_TEXT = 0x01000000;  // no text found: an "unknown error" text, not empty
constexpr DWORD CC_ERROR_WITH_SOURCE = 0x02000000;   // append the error object's source
constexpr DWORD CC_ERROR_WITH_CODE = 0x04000000;     // append the error code

// The text of a Win32 error or HRESULT (code 0xFFFFFFFF: the thread's last error; 0: empty). WinInet and
// WinHttp codes are looked up in their modules' message tables, OLE DB codes in OLEDB32R.DLL's, others in the
// system's; trailing line breaks and points are dropped and known class IDs named.
CString CcFormatErrorMessage(DWORD code, DWORD flags);
// The text of a COM error as a new BSTR the caller frees: the error object's description, else the code's
// text; "%" turned into "$"; then the code and source as the flags ask. Throws _com_error E_OUTOFMEMORY when
// the BSTR cannot be allocated.
BSTR CcFormatComError(const _com_error& error, DWORD flags);
// The description (with the source when asked) of the thread's current error object, which stays the thread's
// error object for the caller.
CString CcGetComErrorText(bool withSource);
// Replaces the first known class ID that occurs in the text, everywhere, by its class name; whether one was.
bool CcSubstituteClassNames(CString& text);
bool CcSubstituteClassNames(BSTR* text);

CV_END_EXPORTS
