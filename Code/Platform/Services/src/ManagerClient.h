// A client's side of run/svcctl: one request, one reply, on a connection of its own.
#pragma once

#include "WireMessage.h"

class ManagerClient {
 public:
  // The reply's code (its first field), with the reply in *reply; RPC_S_SERVER_UNAVAILABLE when no manager
  // answers.
  static DWORD Call(const WireMessage& request, WireMessage* reply);
};
