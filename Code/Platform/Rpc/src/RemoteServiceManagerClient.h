// The service manager of another computer as OpenSCManagerW gives it (the hooks of Services/RemoteServiceHooks.h,
// installed when the remote layer loads). Connecting logs on to the computer with the credentials the calling
// user stored for it, or this computer's certificate for it (Login.openServiceManager: any account there); the
// connection lives until the service-manager calls disconnect it. Each request is one call to that computer,
// answered by its manager for the logged-on account (RPC_S_SERVER_UNAVAILABLE when the computer cannot be
// reached or the connection is gone, ERROR_ACCESS_DENIED when it refuses the login).
#pragma once

struct CvRemoteServiceHooks;

class RemoteServiceManagerClient {
 public:
  static const CvRemoteServiceHooks* Hooks();
};
