// Registry access below the product root (HKLM\Software\Pellam\<product>\CurrentVersion, the product taken from
// "Active Product" when that value exists): the keys the user database reads its settings from.
#pragma once

#include <Base/Types.h>

#include <optional>
#include <string>

// HKLM\<root><subkey> (subkey begins with "\") opened for reading; *key is null on failure.
HRESULT KsOpenProductSubkey(const char16_t* subkey, HKEY* key);
// A 4-byte value read without looking at its type; missing, unreadable or longer than four bytes gives fallback.
DWORD KsReadDword(HKEY key, const char16_t* name, DWORD fallback);
// A string value whatever its registry type; nullopt when missing. Other failures come back in *hr.
std::optional<std::u16string> KsReadString(HKEY key, const char16_t* name, HRESULT* hr);
// A secret kept protected with the machine's data protection (REG_BINARY, the text up to its terminator) or, as
// older versions left it, in the clear (any other type, read as KsReadString does); nullopt when missing. A blob
// that cannot be unprotected comes back as a failure in *hr.
std::optional<std::u16string> KsReadSecret(HKEY key, const char16_t* name, HRESULT* hr);
