// The seam between the service manager's client calls and the remote-call layer (cv_rpc, a library above this
// one). The client calls know nothing of transports: the remote layer installs these hooks, OpenSCManagerW asks
// them for the manager of another computer, and every call on a handle of that manager goes through them as the
// same request a local client sends to this computer's manager.
//
// The other end of the hooks is CvCallServiceManagerFor: the computer that serves its manager to another one
// hands each request to its own manager on behalf of the account that logged on, and that manager decides what
// the account may do exactly as for a local caller of that account.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <cstdint>
#include <string>
#include <vector>

CV_BEGIN_EXPORTS

struct CvRemoteServiceHooks {
  // Logs on to the service manager of the computer named machine (never this computer) with what the calling
  // user stored for it; *session names the connection until disconnect. RPC_S_SERVER_UNAVAILABLE when the
  // computer cannot be reached, ERROR_ACCESS_DENIED when it refuses the login.
  DWORD (*connect)(const char16_t* machine, uint64_t* session);
  // One request of the manager's protocol (its fields) and the reply's fields (its code first): ERROR_SUCCESS
  // when the reply came, RPC_S_SERVER_UNAVAILABLE when the connection is gone.
  DWORD (*call)(uint64_t session, const std::vector<std::string>& request, std::vector<std::string>* reply);
  // Ends the connection (its last handle was closed).
  void (*disconnect)(uint64_t session);
};

// Installs hooks (a static table that outlives every call), or removes them (null). Process-wide.
void CvSetRemoteServiceHooks(const CvRemoteServiceHooks* hooks);
// The installed hooks, or null.
const CvRemoteServiceHooks* CvGetRemoteServiceHooks();

// A request another computer's client sent, answered by this computer's manager for the account uid (a logon
// the caller proved). Only the client calls pass (open, query, change, create, delete, start, control, list
// dependants); the manager gives the account exactly the rights a local caller of that account has. The
// reply's code; RPC_S_SERVER_UNAVAILABLE when no manager runs here.
DWORD CvCallServiceManagerFor(uint32_t uid, const std::vector<std::string>& request, std::vector<std::string>* reply);

CV_END_EXPORTS
