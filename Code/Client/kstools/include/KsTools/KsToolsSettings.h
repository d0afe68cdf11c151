// Server-wide settings of a vault server: the default vault, the task server computer, whether vaults are hidden
// from users without access, and the server's clock. Writes need an account the server accepts as its manager
// (E_ACCESSDENIED otherwise). Booleans cross as 32-bit integers (0 false, non-zero true; outs are 0 or 1).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

struct IErrorInfo;

CV_BEGIN_EXPORTS

// The server's default vault (empty when unset); the caller frees *name.
HRESULT KsToolsGetDefaultAddress(LPCWSTR computer, BSTR* name, IErrorInfo** error);
HRESULT KsToolsSetDefaultAddress(LPCWSTR computer, LPCWSTR name, IErrorInfo** error);

// E_NOINTERFACE from a server without the setting.
HRESULT KsToolsGetHideVaultIfUserHasNoAccess(LPCWSTR computer, LONG* hide);
HRESULT KsToolsSetHideVaultIfUserHasNoAccess(LPCWSTR computer, LONG hide);

// The task server computer into *machine (null first; the caller frees it): 0 when a name was read, 1 otherwise
// (also when the server cannot be reached or has none).
HRESULT KsToolsGetTaskServerMachine(LPCWSTR computer, BSTR* machine, IErrorInfo** error);
// Names the task server computer after proving that its task server answers there (its probe object can be made
// on it); null clears the setting. The probe's failure leaves the stored name as it was; the server's refusal to
// store the name is returned.
HRESULT KsToolsSetTaskServerMachine(LPCWSTR computer, LPCWSTR machine);

// The server computer's current time in UTC as an OLE DATE (*now 0 on failure).
HRESULT KsToolsGetServerTimeGMT(LPCWSTR computer, DATE* now);

// True when the server is reached and reports the engine's cache as available.
bool KsToolsServerSupportsQuarrycache(LPCWSTR computer);

CV_END_EXPORTS
