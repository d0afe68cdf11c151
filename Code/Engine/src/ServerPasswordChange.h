// Changes the password of the SQL kind's engine account on its database server: logs on with the old password,
// then sets the new one. The new password goes to the server only as its SCRAM verifier, made on this side: the
// server's ALTER ROLE takes no bound parameters, so the only text placed into that statement is the verifier libpq
// produced, checked against the verifier's own pattern and quoted as a literal; the clear text never reaches the
// server, its logs or any error text.
//
// The library's export SQL_ChangePassword calls this; the result is negative whenever the password was not changed.
#pragma once

#include <Base/Errors.h>

#include <string>

// server: a host, "host:port" or a socket folder. *errorText: what failed (empty on success).
HRESULT ServerPasswordChange(const std::u16string& containerKey, const std::u16string& server,
                             const std::u16string& oldPassword, const std::u16string& newPassword,
                             std::u16string* errorText);
