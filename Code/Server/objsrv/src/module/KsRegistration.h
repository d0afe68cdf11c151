// Registration of the library: its type library ("ksom.tlb" beside the module), the event-log sources of the
// object layer and the engine, the application ID, and the creatable classes with their ProgIDs (in-process,
// ThreadingModel "Both"). Unregistration removes what the library owns and leaves the engine's event sources.
#pragma once

#include <Com/AutomationTypes.h>

#include <string>

// Registers everything, stopping at the first failed write (KSOM_E_CANNOT_WRITE_KEY, or the type library's
// failure); the companion marshalling library "KsOmMsh.dll" is registered in every case when it exists.
HRESULT KsRegisterServer();
// Removes what KsRegisterServer wrote (except the engine's event sources and HKLM\<root>\Server). S_OK.
HRESULT KsUnregisterServer();
// root\subkey's value name (null: the default value) = text (REG_SZ); null text deletes the value.
HRESULT KsSetRegistryString(HKEY root, const OLECHAR* subkey, const OLECHAR* name, const OLECHAR* text);
// LoadTypeLib of "ksom.tlb" in the module's folder, then RegisterTypeLib with that path.
HRESULT KsRegisterTypeLibrary();

// The module's path and its folder (with the trailing separator).
std::u16string KsModulePath();
std::u16string KsModuleFolder();
