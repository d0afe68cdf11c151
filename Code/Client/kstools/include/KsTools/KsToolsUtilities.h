// The Windows facilities of a server computer that the tools library uses directly: its registry (locally or
// through the remote registry), its service manager, its network server information, the calling user's account.
// Win32 failures come back as HRESULTs (a positive code c as 0x80070000 | (c & 0xFFFF)).
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Registry/Registry.h>
#include <Services/Services.h>

struct IKSProgress;

CV_BEGIN_EXPORTS

// Opens (readOnly: KEY_READ) or opens-or-creates subKey under HKEY_LOCAL_MACHINE of computer, and furtherKey below
// it when given. Another computer's root comes from RegConnectRegistryW (this computer's never does). *key is the
// caller's; null on failure.
HRESULT KsToolsOpenRegistryKeyOnComputer(LPCWSTR computer, BOOL readOnly, LPCWSTR subKey, LPCWSTR furtherKey,
                                         HKEY* key);

// The product key "SOFTWARE\Pellam\<product part>\CurrentVersion" (with subKey appended; a backslash is put before
// a subKey without one) of computer, opened or created: the key that computer's vault server reads. The product
// part comes from "Active Product" of that computer's "SOFTWARE\Pellam" by the server's own rule (a non-empty
// text, else the server's default product).
HRESULT KsToolsOpenProductKey(LPCWSTR computer, BOOL readOnly, LPCWSTR subKey, HKEY* key);
// The same under the predefined root HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE of this computer (the product part
// still from HKEY_LOCAL_MACHINE).
HRESULT KsToolsOpenProductKeyUnderRoot(HKEY root, BOOL readOnly, LPCWSTR subKey, HKEY* key);

// Deletes every subkey of key, depth first, then every value; stops at the first subkey that cannot be deleted.
// The last Win32 code (ERROR_NO_MORE_ITEMS when everything went).
LONG KsDeleteRegistryTree(HKEY key);
// Deletes subKey of parent with everything below it; the deletion's result as an HRESULT.
HRESULT KsDeleteRegistryKey(HKEY parent, LPCWSTR subKey);

// The service manager of computer (null or empty: this computer) with access; *manager is the caller's.
HRESULT KsToolsOpenServiceManager(LPCWSTR computer, SC_HANDLE* manager, DWORD access);
// The service's display name; the caller frees it.
HRESULT KsToolsGetServiceDisplayName(LPCWSTR computer, LPCWSTR service, BSTR* displayName);
// The service's current state (SERVICE_STOPPED ...) into *state when given.
HRESULT KsToolsGetServiceState(LPCWSTR computer, LPCWSTR service, DWORD* state);
// The services that depend on service, the active ones (active non-zero) or the inactive ones, as a list of
// zero-terminated names ending with one more zero in one BSTR the caller frees; S_FALSE and null when none.
HRESULT KsToolsGetDependentServices(LPCWSTR computer, LPCWSTR service, BOOL active, BSTR* names);
// Starts (start non-zero) or stops the service, then waits until it has taken up the request (its state left
// stopped, or running) and while it is pending, reporting to progress when given. The result is that of the start
// or stop request; the wait does not change it.
HRESULT KsToolsStartStopService(LPCWSTR computer, LPCWSTR service, BOOL start, IKSProgress* progress);
// Polls the service (opened with SERVICE_QUERY_STATUS) until it leaves its pending state: true then; false when a
// query fails, its checkpoint stops advancing, progress asks to stop, or 20 polls passed.
bool KsToolsWaitForServiceState(SC_HANDLE service, IKSProgress* progress);

// The server's comment; null when it has none or cannot be asked. The caller frees it.
BSTR KsGetServerComment(LPCWSTR server);
// The calling user as "DOMAIN\user"; the caller frees it.
HRESULT KsGetUserSamName(BSTR* name);
// S_OK for a valid share name on server; 0x8007007B (ERROR_INVALID_NAME) for an invalid one.
HRESULT KsValidateShareName(LPCWSTR server, LPCWSTR shareName);
// The same moment in local time.
DATE KsToolsVariantTimeToLocal(DATE utc);

CV_END_EXPORTS
