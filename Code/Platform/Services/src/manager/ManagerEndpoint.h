// The manager's side of the client calls: one request per connection on run/svcctl, answered from the service
// table; the caller's uid comes from the socket's peer credentials.
#pragma once

#include "ServiceTable.h"

#include <sys/types.h>

class WireMessage;

class ManagerEndpoint {
 public:
  explicit ManagerEndpoint(ServiceTable& table) : table_(table) {}
  // Answers one connection and closes it.
  void Answer(int fd);

 private:
  WireMessage Dispatch(const WireMessage& request, uid_t caller);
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
