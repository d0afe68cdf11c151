// The in-process servers activation loaded (internal to the runtime): one entry per module path, kept until
// CoFreeUnusedLibraries finds the module idle (its DllCanUnloadNow answers S_OK) or the process ends.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>
#include <Modules/Modules.h>

#include <string>

using CvDllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID iid, void** ppv);

// The DllGetClassObject of the module at `path`, loading it on first use. CO_E_DLLNOTFOUND when the module is
// missing, CO_E_ERRORINDLL when it cannot be loaded or lacks the export.
HRESULT CvInprocServerEntry(const std::u16string& path, CvDllGetClassObject* entry);
// Unloads the idle modules (FreeLibrary); modules without DllCanUnloadNow stay. Frees first the module
// references given to CvFreeLibraryLater.
void CvFreeIdleInprocServers();
// Takes a module reference to free at the next CvFreeIdleInprocServers: for a holder whose last release may
// run inside that module's code (a proxy's Release), where an immediate FreeLibrary could unmap the caller.
void CvFreeLibraryLater(HMODULE module);
