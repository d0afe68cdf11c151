// The web client of a vault server computer: its settings below the product key's "\WebLink" and the vaults it
// publishes as web locations (one subkey of "Published Locations" each: Vault, Name, StartPage, Scope,
// CheckCredentials). A computer name that is null or empty is this computer; another one is reached through its
// remote registry. Texts are BSTRs the caller frees; Win32 errors come back as HRESULTs of the Win32 facility. A
// text value of another type than REG_SZ or of fewer than 2 bytes gives HRESULT_FROM_WIN32(ERROR_INVALID_DATA); a
// missing one leaves its output null.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

// *configured 1 when "WebClient" is there, else 0; an error opening "\WebLink" is returned (with 0).
HRESULT KsIsWebClientConfigured(LPCWSTR computer, LONG* configured);
// Reads the values asked for (null outputs are skipped), then checks that "UserPreferences\Default" opens when it
// is there. The first failure is the result; the outputs are then null.
HRESULT KsGetWebClientSettings(LPCWSTR computer, BSTR* webServerAddress, BSTR* urlMapping, BSTR* viewingServer,
                               BSTR* connector);
// Writes "ViewingServer" (its failure is not the result), "TWConnector" and, when that went, "WebServerAddress".
HRESULT KsSetWebClientSettings(LPCWSTR computer, LPCWSTR webServerAddress, LPCWSTR viewingServer,
                               LPCWSTR connector);

// E_INVALIDARG for an empty key; otherwise KsWritePublishedLocation with page as start page and scope.
HRESULT KsAddPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation, LPCWSTR displayName,
                               LPCWSTR page);
// E_INVALIDARG for an empty key; otherwise KsWritePublishedLocation.
HRESULT KsModifyPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation,
                                  LPCWSTR displayName, LPCWSTR startPage, LPCWSTR scope);
// Writes the location: 0xD0000035 (name collision), with nothing written, when another location already shows
// displayName (without case; a location without "Name" shows its key name). Vault and Name are written when
// given, StartPage and Scope always (empty when not given); CheckCredentials follows the vault's web-access
// settings when the vault text reads and its server answers, and stays as it was otherwise. The result is that
// of the last registry write.
HRESULT KsWritePublishedLocation(LPCWSTR computer, LPCWSTR locationKey, LPCWSTR vaultLocation, LPCWSTR displayName,
                                 LPCWSTR startPage, LPCWSTR scope);
// Deletes the location with everything below it.
HRESULT KsDeletePublishedLocation(LPCWSTR computer, LPCWSTR locationKey);
// The key name of the location at index (at most 260 characters); S_FALSE and null when there is none or
// "Published Locations" is missing; an error opening "\WebLink" is returned.
HRESULT KsEnumPublishedLocations(LPCWSTR computer, DWORD index, BSTR* locationKey);
// Reads the values asked for in this order, stopping at the first failure; a missing "Name" gives the key name.
HRESULT KsGetPublishedLocation(LPCWSTR computer, LPCWSTR locationKey, BSTR* vaultLocation, BSTR* displayName,
                               BSTR* startPage, BSTR* scope);

CV_END_EXPORTS
