// The face by which an optional client extension registers itself in a vault: outside classes, installed apart
// from the vault server, that the vault's Advanced Features page switches on and off.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/StdAutomation.h>

[[gnu::visibility("hidden")]] inline constexpr IID IID_IKSExtensionRegistrar = {
    0xF4EC3659, 0x7CCD, 0x4210, {0xBE, 0xB9, 0x3C, 0xA8, 0xCA, 0x57, 0xEC, 0x83}};

struct IKSExtensionRegistrar : public IDispatch {
  // section: the open vault section's DKSSection.
  virtual HRESULT Register(IDispatch* section) = 0;
  // *state 2: registered; any other value: not registered.
  virtual HRESULT GetRegistrationState(IDispatch* section, int* state) = 0;
  virtual HRESULT Unregister(IDispatch* section) = 0;
};
