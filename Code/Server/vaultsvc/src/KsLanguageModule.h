// The vault server's language module: the library "<Language>KSEDM.DLL" named by the product root's "Language"
// value, whose string and message texts come before the program's own. It is loaded once at start, before any
// text is looked up, and freed at the end of the run.
//
// It serves resources only: it is loaded as resource data wherever it is found, so none of its code runs, and the
// language value must be a plain language tag, so that a registry value never names a path.
#pragma once

#include <Base/Types.h>

#include <string>

// The file name "%sKSEDM.DLL" for a "Language" value (an empty value gives "KSEDM.DLL"), or "" when the value is
// not a plain language tag (up to 16 letters, digits or '-').
std::u16string KsLanguageModuleName(const std::u16string& language);

// Reads "Language" and "LangResPath" under HKLM\<product root> and loads the language library: from
// "LangResPath" when that holds at least one character, else by its bare name through the module search order.
// Each value must be a REG_SZ or REG_EXPAND_SZ that fits its bound (1,040 and 518 bytes) with an even byte count
// and a terminating zero, else it counts as missing. Null when there is no language library (the program's own
// texts serve then); the caller frees a library it gets with KsFreeLanguageModule.
HMODULE KsLoadLanguageModule();
void KsFreeLanguageModule(HMODULE module);
