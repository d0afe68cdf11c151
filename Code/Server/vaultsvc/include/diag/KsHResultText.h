// Texts that describe an HRESULT in the vault server's diagnostics.
#pragma once

#include <Base/Types.h>

#include <string>

// The symbolic name and hexadecimal form of a code the server names; otherwise "System Error=<n>" for a Win32
// code, the system's message when withMessage is set, and the hexadecimal form: "HRESULT 0x8004xxxx".
std::u16string KsFormatHResult(HRESULT code, bool withMessage);
// The system's message text of code without trailing line breaks; "HRESULT 0x........" when there is none.
std::u16string KsFormatMessageText(HRESULT code, DWORD language);
