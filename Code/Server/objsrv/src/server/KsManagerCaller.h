// Whether the calling client may administer this computer's vault server: its data stores and its settings.
#pragma once

#include <Com/BStr.h>

class CKSError;

// S_OK when the caller (KsGetCallerAccountName) is the configured server manager account, the local system or
// the account the server process runs under; otherwise E_ACCESSDENIED, raised on error, also when no identity
// can be established for the caller.
HRESULT KsCheckManagerCaller(CKSError& error);
