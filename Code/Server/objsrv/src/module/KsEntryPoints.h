// The library's entry points. Process attach runs once: at the platform loader's DllMain attach call
// (LoadLibraryW, or activation through the registry), or at the first call of an export when the library was
// mapped some other way (a program that links it), so that such a program can choose its machine state first.
// Process detach runs when the code is unmapped. Thread attach and detach (delivered by the platform's thread
// library through DllMain) keep the module object's thread count.
#pragma once

#include <Com/AutomationTypes.h>

#include <string>

extern "C" {
BOOL DllMain(HMODULE module, DWORD reason, LPVOID reserved);
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

// The language library file name "%sKSOM.DLL" for the "Language" value, or "" when the value is not a plain
// language tag (1 to 16 letters, digits or '-'), so a registry value can never name a path.
std::u16string KsLanguageLibraryName(const std::u16string& language);
// Loads the language library for language / langResPath as resource data (none of its code runs): from
// langResPath when it is not empty, else from the library's own folder. Null when there is none.
HMODULE KsLoadLanguageLibrary(const std::u16string& language, const std::u16string& langResPath);
