// A client's side of run/svcctl: one request, one reply, on a connection of its own; or of another computer's
// manager through the remote hooks.
#pragma once

#include "WireMessage.h"

#include <cstdint>

class ManagerClient {
 public:
  // The reply's code (its first field), with the reply in *reply; RPC_S_SERVER_UNAVAILABLE when no manager
  // answers.
  static DWORD Call(const WireMessage& request, WireMessage* reply);
  // The same to the manager of session (a connection of the remote hooks to another computer), or to this
  // computer's for session 0.
  static DWORD Call(uint64_t session, const WireMessage& request, WireMessage* reply);
};
