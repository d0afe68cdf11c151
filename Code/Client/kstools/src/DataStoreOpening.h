// A registered data store of a vault server, opened through the server's automation face.
#pragma once

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomServer.h>

// The data store of that name on the server; the server's error object goes to error (may be null) when the
// server refuses, E_UNEXPECTED when it answers without one.
HRESULT KsToolsOpenDataStore(DKSServer* server, LPCWSTR name, DKSDataStore** dataStore, IErrorInfo** error);

// The same, connecting to the vault server of computer first (null: this computer).
HRESULT KsToolsOpenDataStore(LPCWSTR computer, LPCWSTR name, DKSDataStore** dataStore, IErrorInfo** error);
