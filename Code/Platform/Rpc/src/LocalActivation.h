// A client's way to another process's class object on this computer: through the running server's socket,
// else by starting the class's server and waiting for its registration: the service its AppID names as
// "LocalService" through the service manager, else its LocalServer32 command line, split into words as a shell
// splits it and run without one.
#pragma once

#include <Base/Errors.h>
#include <Base/Guid.h>

class LocalActivation {
 public:
  // Any apartment thread: *ppv gets the class object as iid (one reference, owned by the caller; null on
  // failure). REGDB_E_CLASSNOTREG (no server registered for clsid), CO_E_SERVER_EXEC_FAILURE (the server
  // could not be started, its LocalServer32 command line holds shell syntax and is refused, or it did not
  // register in time), the failure a server started from its command line reported before it ended unregistered
  // (CvRpcReportStartFailure), RPC_S_SERVER_UNAVAILABLE (its socket did not answer), RPC_S_SERVER_TOO_BUSY (the running
  // server did not take the connection or answer within the activation timeout, as when its file table is full).
  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** ppv);
};
