// This computer's registry served to another computer: the capability a login of an administrator of this
// computer gives (Login.openRegistry). Each call names its key by root and path, runs on a thread of its own
// (the registry may wait on its store) while impersonating the logged-on account as a NETWORK logon, and
// answers the registry function's status. Only HKEY_LOCAL_MACHINE and HKEY_USERS are served. The account must
// still be an administrator, and usable, at each call: one disabled, removed or taken out of the administrators
// since it logged on gets ERROR_ACCESS_DENIED.
#pragma once

#include "RemoteWire.capnp.h"

#include <ComRuntime/RemoteHooks.h>

#include <cstdint>
#include <memory>
#include <string>

class RemoteRegistryServer final : public cvwire::RemoteRegistry::Server {
 public:
  // Whether the account named user is a member of this computer's Administrators.
  static bool IsAdministrator(const std::u16string& user);
  // caller: the logged-on account (its logon kept for the connection).
  explicit RemoteRegistryServer(std::shared_ptr<CvCallerIdentity> caller) : caller_(std::move(caller)) {}

 protected:
  kj::Promise<void> openKey(OpenKeyContext context) override;
  kj::Promise<void> queryValue(QueryValueContext context) override;
  kj::Promise<void> setValue(SetValueContext context) override;
  kj::Promise<void> deleteValue(DeleteValueContext context) override;
  kj::Promise<void> deleteKey(DeleteKeyContext context) override;
  kj::Promise<void> enumKey(EnumKeyContext context) override;
  kj::Promise<void> enumValue(EnumValueContext context) override;

 private:
  std::shared_ptr<CvCallerIdentity> caller_;
};
