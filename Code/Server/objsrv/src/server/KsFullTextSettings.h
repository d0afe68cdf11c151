// The full-text service settings of a data store (switch, indexing machine, account and its password), read for
// the content indexer. The server's own operation of that name lets only its manager read them, since they carry
// a password; the section reads them here directly, in process, to hand them to the indexer after its commit.
#pragma once

#include <objsrv/KsomServer.h>

class CKSError;

// E_POINTER for a missing out argument, E_INVALIDARG for an empty name; nothing is handed out unless every part
// was read.
HRESULT KsReadFullTextServiceSettings(CKSError& error, IKSServer* server, BSTR name, LONG* useWindowsSearch,
                                      BSTR* machine, BSTR* userName, BSTR* userDomain, BSTR* password);
