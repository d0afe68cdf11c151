// The registry of another computer as RegConnectRegistryW gives it (the hooks of Registry/RemoteRegistryHooks.h,
// installed when the remote layer loads). Connecting logs on to the computer with the credentials the calling
// user stored for it (StoredCredentials) and asks for its registry (Login.openRegistry: administrators only);
// the connection lives while a key of it is open. A key of another computer is a handle of this process that
// names the connection, the root and the path; each key function is one call to that computer, answered with
// the registry function's status there (ERROR_BAD_NETPATH when the computer cannot be reached or the connection
// is gone, ERROR_ACCESS_DENIED when it refuses the login).
#pragma once

struct CvRemoteRegistryHooks;

class RemoteRegistryClient {
 public:
  static const CvRemoteRegistryHooks* Hooks();
};
