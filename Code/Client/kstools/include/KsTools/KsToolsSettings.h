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

// Settings of one vault (section of dataStore; null section: the data store's default one), each read or written
// through the vault opened on the server computer's repository and closed again. E_INVALIDARG without a data store
// name (and, where a section is needed, without a section), E_POINTER without an out; outs are cleared first. A
// face the vault's repository does not have gives E_NOINTERFACE, except where a "supported" out reports it.
HRESULT KsToolsGetEnableAPWF(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, IErrorInfo** error);
HRESULT KsToolsSetEnableAPWF(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on, IErrorInfo** error);
// The name of the associated explorer vault (the external environment's); a null out only opens and closes.
HRESULT KsToolsGetEnableExtES(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, BSTR* name, IErrorInfo** error);
HRESULT KsToolsSetEnableExtES(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR name,
                              IErrorInfo** error);
// *supported is 1 when the vault's work packages can keep history per work package; the value is read either way.
HRESULT KsToolsGetMaintainHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, LONG* supported,
                                  IErrorInfo** error);
HRESULT KsToolsSetMaintainHistory(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                  IErrorInfo** error);
HRESULT KsToolsGetNumberOfDocuments(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* count,
                                    IErrorInfo** error);
// Whether the vault's files are reached without the vault file system: the inverse of the repository's UseKSFS.
HRESULT KsToolsGetUseLWS(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on, IErrorInfo** error);
HRESULT KsToolsSetUseLWS(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on, IErrorInfo** error);
HRESULT KsToolsGetVisibilityFiltering(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG* on,
                                      LONG* supported, IErrorInfo** error);
HRESULT KsToolsSetFilterVisibility(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                   IErrorInfo** error);
// The web access location; null outs are not read (none at all: the vault is only opened and closed).
HRESULT KsToolsGetWebAccessParameters(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, BSTR* virtualDirectory,
                                      BSTR* locationId, BSTR* locationName, LONG* checkCredentials,
                                      IErrorInfo** error);
// Writes the non-null values only.
HRESULT KsToolsPutWebAccessParameters(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section,
                                      LPCWSTR virtualDirectory, LPCWSTR locationId, LPCWSTR locationName,
                                      IErrorInfo** error);
// The write's failure is returned (a switch that did not change is not reported as changed).
HRESULT KsToolsSetDisableWorkAreas(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                   IErrorInfo** error);
HRESULT KsToolsSetRequireChangeThroughWA(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG on,
                                         IErrorInfo** error);
HRESULT KsToolsSetVaultDisplayName(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LPCWSTR displayName,
                                   IErrorInfo** error);
// The vault's global stored search queries (vault: the section) as the rows of their table view, all of them: a
// VT_ARRAY | VT_VARIANT of rows, each a VT_ARRAY | VT_VARIANT of the row's values (element 0 the query's
// identifier, 3 its name, 9 whether it may be a start page, 10 its display name). *rows is emptied first and is
// the caller's. No error object is taken.
HRESULT KsToolsGetListOfGSQ(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, VARIANT* rows);

CV_END_EXPORTS
