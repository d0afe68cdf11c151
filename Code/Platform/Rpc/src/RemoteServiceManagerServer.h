// This computer's service manager served to another computer: the capability a login of any account of this
// computer gives (Login.openServiceManager). Each call hands its request to this computer's manager on behalf of
// the logged-on account, on a thread of its own (the manager may take its time to start or stop a service); the
// manager gives the account exactly the rights a local caller of that account has. An account disabled or removed
// since it logged on gets ERROR_ACCESS_DENIED.
#pragma once

#include "RemoteWire.capnp.h"

#include <ComRuntime/RemoteHooks.h>

#include <memory>

class RemoteServiceManagerServer final : public cvwire::RemoteServiceManager::Server {
 public:
  // caller: the logged-on account (its logon kept for the connection).
  explicit RemoteServiceManagerServer(std::shared_ptr<CvCallerIdentity> caller) : caller_(std::move(caller)) {}

 protected:
  kj::Promise<void> call(CallContext context) override;

 private:
  std::shared_ptr<CvCallerIdentity> caller_;
};
