// The process's user-database configuration as the set-up left it, for the hosts that make provider objects.
#pragma once

#include <userdb/UserDatabaseProvider.h>


// A new provider object: the enterprise provider when the set-up chose it (any server context), else the direct
// one (in process only).
HRESULT KsCreateUserDatabaseProvider(IICUserDB** provider);
// Tests: forget the set-up's choice.
void KsForgetUserDatabaseSetup();
