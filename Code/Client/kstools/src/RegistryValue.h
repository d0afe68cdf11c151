// Reading and writing one registry value whole, for the tools' own records below the product key.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Registry/Registry.h>

#include <string>
#include <vector>

namespace kstools {

// The value's type and bytes; the Win32 code of the read (ERROR_FILE_NOT_FOUND when it is absent).
LONG ReadRegistryValue(HKEY key, LPCWSTR name, DWORD* type, std::vector<BYTE>* bytes);
// A REG_SZ value with its terminator; a null text is a value of no bytes.
LONG WriteRegistryText(HKEY key, LPCWSTR name, LPCWSTR text);
// A text value into *text (null when the value is absent, which is no error); HRESULT_FROM_WIN32(ERROR_INVALID_DATA)
// for another type than REG_SZ or fewer than 2 bytes.
HRESULT ReadRegistryString(HKEY key, LPCWSTR name, BSTR* text);
// A Win32 code as an HRESULT (0 is S_OK).
HRESULT HresultOf(LONG code);

}  // namespace kstools
