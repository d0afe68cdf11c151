// This computer's registry served to another computer: the capability a login of an administrator of this
// computer gives (Login.openRegistry). Each call names its key by root and path, runs on a thread of its own
// (the registry may wait on its store) while impersonating the logged-on account as a NETWORK logon, and
// answers the registry function's status. Only HKEY_LOCAL_MACHINE and HKEY_USERS are served.
#pragma once

#include "RemoteWire.capnp.h"

#include <cstdint>
#include <string>

class RemoteRegistryServer final : public cvwire::RemoteRegistry::Server {
 public:
  // Whether the account named user is a member of this computer's Administrators.
  static bool IsAdministrator(const std::u16string& user);
  // uid: the logged-on account.
  explicit RemoteRegistryServer(uint32_t uid) : uid_(uid) {}

 protected:
  kj::Promise<void> openKey(OpenKeyContext context) override;
  kj::Promise<void> queryValue(QueryValueContext context) override;
  kj::Promise<void> setValue(SetValueContext context) override;
  kj::Promise<void> deleteValue(DeleteValueContext context) override;
  kj::Promise<void> deleteKey(DeleteKeyContext context) override;
  kj::Promise<void> enumKey(EnumKeyContext context) override;
  kj::Promise<void> enumValue(EnumValueContext context) override;

 private:
  uint32_t uid_;
};
