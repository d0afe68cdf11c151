#pragma once
// Which user contexts stand for real users' work lists.

#include <objsrv/KsomObjectQuery.h>

class CKSError;

namespace edm {

// The user contexts of users that are real users' work lists: the shared context "*" and the contexts of the local
// system account and of the anonymous logon are left out. Only the names that could be looked up are compared: an
// account that is unknown here names no context. E_INVALIDARG for a null argument; the query's failure taken over.
HRESULT KsQueryRealUsers(CKSError& error, IKSObjectQuery* users, IKSObjectQuery** real);

}  // namespace edm
