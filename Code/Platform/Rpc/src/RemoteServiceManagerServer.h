// This computer's service manager served to another computer: the capability a login of any account of this
// computer gives (Login.openServiceManager). Each call hands its request to this computer's manager on behalf of
// the logged-on account, on a thread of its own (the manager may take its time to start or stop a service); the
// manager gives the account exactly the rights a local caller of that account has.
#pragma once

#include "RemoteWire.capnp.h"

#include <cstdint>

class RemoteServiceManagerServer final : public cvwire::RemoteServiceManager::Server {
 public:
  // uid: the logged-on account.
  explicit RemoteServiceManagerServer(uint32_t uid) : uid_(uid) {}

 protected:
  kj::Promise<void> call(CallContext context) override;

 private:
  uint32_t uid_;
};
