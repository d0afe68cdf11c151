// The account of the client that the calling thread serves, as "DOMAIN\account".
#pragma once

#include <Base/Types.h>
#include <Com/BStr.h>

class CKSError;

// The caller's identity: the thread's own impersonation token when it has one (left as it is), else the COM
// client's (impersonated for the lookup and reverted). No identity that can be established is E_ACCESSDENIED,
// never the server's own account. Only user accounts and the service accounts (local system, local service,
// network service) are accepted; any other kind of SID (groups, anonymous logon) is E_ACCESSDENIED. A result
// longer than 255 characters is E_UNEXPECTED. error (optional) receives the failure's description.
HRESULT KsGetCallerAccountName(CKSError* error, BStr& account);

// The caller's token found as KsGetCallerAccountName finds it, opened for TOKEN_QUERY | TOKEN_DUPLICATE, for a
// caller that asks both the account name and the identity checks of one call: the client is impersonated once,
// not once for each. The caller closes *token.
HRESULT KsOpenCallerToken(HANDLE* token);

// The account of token, accepted and bounded as KsGetCallerAccountName's.
HRESULT KsGetTokenAccountName(CKSError* error, HANDLE token, BStr& account);
