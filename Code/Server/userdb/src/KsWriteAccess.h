// Who may change the user database: the server's own account (the server itself and its maintenance), the local
// system, and the members of the machine's Administrators group. The caller is the client of the call the thread
// serves; a direct call within the process is the thread's own identity.
#pragma once

#include <Com/AutomationTypes.h>

// S_OK for a caller that may write; E_ACCESSDENIED, with an error object naming the caller, for any other.
HRESULT KsCheckUserDatabaseWriter();
