// ProcessIdentityScope: while it lives, the calling thread acts as the process, not as the client it impersonates;
// the thread's impersonation (if any) comes back when it goes.
//
// The engine reaches the database server as the process: the data store's account is what the server checks, and
// the server's socket folder is the process's to reach, not the client's. Impersonation changes the thread's file
// identity, which the kernel also checks when a Unix socket is connected, so a connection made under it would be
// refused (or would depend on the client's rights on the socket folder).
//
// When the thread's token cannot be kept (no memory for a handle), nothing is reverted and the thread stays as it
// was: the call then runs under the caller's identity rather than leaving the caller's thread as the process.
#pragma once

#include <Base/Types.h>

class ProcessIdentityScope {
 public:
  ProcessIdentityScope();
  ~ProcessIdentityScope();
  ProcessIdentityScope(const ProcessIdentityScope&) = delete;
  ProcessIdentityScope& operator=(const ProcessIdentityScope&) = delete;

 private:
  HANDLE callerToken_ = nullptr;  // the impersonation to restore; null when the thread did not impersonate
};
