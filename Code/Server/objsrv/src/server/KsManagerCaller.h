// Whether the calling client may administer this computer's vault server: its data stores and its settings.
#pragma once

#include <Com/BStr.h>
#include <Security/Sid.h>

class CKSError;

// S_OK when the caller (KsGetCallerAccountName) is the configured server manager account, the local system or
// the account the server process runs under; otherwise E_ACCESSDENIED, raised on error, also when no identity
// can be established for the caller.
HRESULT KsCheckManagerCaller(CKSError& error);

// Whether sid is the account the server process runs under: a call made in process by the server itself (or by a
// client holding the server's own account, which owns the server's files anyway). false for a null sid.
bool KsIsServerOwnAccount(PSID sid);
