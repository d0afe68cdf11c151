// The seam between the registry and the remote-call layer (cv_rpc, a library above this one). The registry knows
// nothing of transports: the remote layer installs these hooks, RegConnectRegistryW asks them for a key of another
// computer, and the key functions hand every key the hooks own to them instead of the local key table.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Registry/Registry.h>

CV_BEGIN_EXPORTS

struct CvRemoteRegistryHooks {
  // A key for root (HKEY_LOCAL_MACHINE or HKEY_USERS) of the computer named machine (never this computer) into
  // *out. ERROR_BAD_NETPATH when the computer cannot be reached, ERROR_ACCESS_DENIED when it refuses the caller.
  LSTATUS (*connect)(const char16_t* machine, HKEY root, HKEY* out);
  // Whether key is a key of another computer handed out by these hooks.
  bool (*ownsKey)(HKEY key);
  // The key functions for such keys, with the meaning and results of the local ones.
  LSTATUS (*openKey)(HKEY key, const char16_t* subKey, REGSAM sam, HKEY* out);
  LSTATUS (*createKey)(HKEY key, const char16_t* subKey, REGSAM sam, HKEY* out, DWORD* disposition);
  LSTATUS (*queryValue)(HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* cbData);
  LSTATUS (*setValue)(HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD cbData);
  LSTATUS (*deleteValue)(HKEY key, const char16_t* name);
  LSTATUS (*enumKey)(HKEY key, DWORD index, char16_t* name, DWORD* cchName);
  LSTATUS (*enumValue)(HKEY key, DWORD index, char16_t* name, DWORD* cchName, DWORD* type, BYTE* data,
                       DWORD* cbData);
  LSTATUS (*closeKey)(HKEY key);
  // Deletes subKey (one name, no subkeys of its own) of key.
  LSTATUS (*deleteKey)(HKEY key, const char16_t* subKey);
};

// Installs hooks (a static table that outlives every call), or removes them (null). Process-wide.
void CvSetRemoteRegistryHooks(const CvRemoteRegistryHooks* hooks);
// The installed hooks when they own key, else null.
const CvRemoteRegistryHooks* CvRemoteRegistryHooksFor(HKEY key);
// The installed hooks, or null.
const CvRemoteRegistryHooks* CvGetRemoteRegistryHooks();

CV_END_EXPORTS
