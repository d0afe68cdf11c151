// The four optional client extensions of a vault: made once, on the vault's computer (or inside its vault server
// when the computer cannot make them), and registered or unregistered in the vault through an open section. An
// extension whose class is not installed on this computer stays absent: its switch is shown disabled, and nothing
// stands in for it.
#pragma once

#include "IKSExtensionRegistrar.h"

#include <Com/ComPtr.h>

#include <array>
#include <string>

class VaultExtensions {
 public:
  enum Slot : int { kAssetManagement = 0, kPublisher = 1, kExtensibility = 2, kPackages = 3 };
  enum class Operation { Query, Register, Unregister };
  static constexpr int kCount = 4;
  static constexpr int kRegistered = 2;

  static const char16_t* ProgId(Slot slot);

  // Makes the extensions that are installed; the vault's computer (null: this one).
  void Create(const char16_t* computer);
  bool Available(Slot slot) const { return registrars_[slot].Get() != nullptr; }
  bool Registered(Slot slot) const { return states_[slot] == kRegistered; }
  // The operation on the vault (dataStore, section) opened on computer; the slot's state follows what the
  // extension answers afterwards and falls back to "not registered" when it cannot be read. E_NOINTERFACE for an
  // absent extension.
  HRESULT Run(Slot slot, Operation operation, const char16_t* computer, const std::u16string& dataStore,
              const std::u16string& section);

 private:
  static ComPtr<IKSExtensionRegistrar> Make(const char16_t* computer, const char16_t* progId);

  std::array<ComPtr<IKSExtensionRegistrar>, kCount> registrars_;
  std::array<int, kCount> states_{};
};
