// A vault opened on a vault server as the server's manager, outside any user's work, at its present state: what
// the wizards open to check a vault's folder or to bring a new vault to the server's version. It is closed again,
// without keeping a user's state, when this object goes.
#pragma once

#include <vaultsvc/KsedmRepository.h>

#include <Base/Types.h>
#include <Com/ComPtr.h>

class OutsideUserVault {
 public:
  OutsideUserVault() = default;
  ~OutsideUserVault();
  OutsideUserVault(const OutsideUserVault&) = delete;
  OutsideUserVault& operator=(const OutsideUserVault&) = delete;

  // Opens vault (null: the default vault) of dataStore on computer (null: this computer); the first failure.
  HRESULT Open(const char16_t* computer, const char16_t* dataStore, const char16_t* vault);
  // Null until Open succeeded.
  IKSDocumentRepository* repository() const { return repository_.Get(); }

 private:
  ComPtr<IKSDocumentRepository> repository_;
};
