// Creation of data stores and vaults on a vault server. The engine version of a new data store is chosen through
// the server computer's "DefaultEngine" value (product key, subkey "\Quarrystore"; a REG_DWORD 1, 3 or 5, absent
// meaning 0), which the object layer reads when it makes engine objects; the library sets it for the creation and
// puts the earlier value back afterwards.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;

CV_BEGIN_EXPORTS

// Installed engines mask bits.
constexpr LONG KSTOOLS_INSTALLED_QUARRYSTORE5 = 0x40;
constexpr LONG KSTOOLS_INSTALLED_MSSQL5 = 0x80;
constexpr LONG KSTOOLS_INSTALLED_ORACLE5 = 0x100;

// Creates the data store name from the parameter arrays (KsToolsParameters.h; "%s" in a value takes the name): the
// engine from "EngineType" (absent: Quarrystore 1), "RootPath" of the root array, "DataPath", "Tracename" and the
// engine's own values of the main array; then writes every other setting the arrays hold. E_INVALIDARG without a
// name or for an unknown engine; the server's failures with their error object.
HRESULT KsToolsNewDatastore(LPCWSTR computer, LPCWSTR name, VARIANT* main, VARIANT* root, IErrorInfo** error);

// Creates the section (vault) section in dataStore and gives it its display name (the section's name). The
// display name is written through the vault itself, which needs the server's repository class.
HRESULT KsToolsNewVault(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG firstFlag, LONG secondFlag,
                        IErrorInfo** error);

// The engines the server can make data stores of, as KSTOOLS_INSTALLED_* bits; "DefaultEngine" is left as it was.
HRESULT KsToolsGetInstalledDatabaseEngines(LPCWSTR computer, LONG* mask);

// "DefaultEngine" of computer: 0 when absent or not a 4-byte REG_DWORD; other registry failures as HRESULTs.
HRESULT KsToolsGetDefaultEngine(LPCWSTR computer, DWORD* value);
// Writes "DefaultEngine" (creating the subkey), or deletes the value for 0.
HRESULT KsToolsSetDefaultEngine(LPCWSTR computer, DWORD value);

CV_END_EXPORTS
