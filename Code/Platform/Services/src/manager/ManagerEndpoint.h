// The manager's side of the client calls: one request per connection on run/svcctl, answered from the service
// table; the caller's uid comes from the socket's peer credentials (RequestIntake reads the request).
#pragma once

#include "ServiceTable.h"

#include <chrono>
#include <sys/types.h>

class WireMessage;

class ManagerEndpoint {
 public:
  explicit ManagerEndpoint(ServiceTable& table) : table_(table) {}
  // Answers the request of one connection and closes it; a peer that does not take the answer within timeout
  // is left.
  void Answer(int fd, uid_t caller, const WireMessage& request, std::chrono::milliseconds timeout);

 private:
  WireMessage Dispatch(const WireMessage& request, uid_t caller);
  // A request of caller's own (not on behalf of another account).
  WireMessage DispatchOwn(const WireMessage& request, uid_t caller);
  WireMessage Open(const WireMessage& request);
  WireMessage Create(const WireMessage& request);
  WireMessage Change(const WireMessage& request);
  WireMessage Config(const WireMessage& request);
  WireMessage Status(const WireMessage& request);
  WireMessage StartService(const WireMessage& request);
  WireMessage Control(const WireMessage& request);
  WireMessage Activate(const WireMessage& request);
  WireMessage Dependents(const WireMessage& request);

  ServiceTable& table_;
};
