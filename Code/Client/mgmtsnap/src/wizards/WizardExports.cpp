// The wizards other programs start: the New Vault and Upgrade Vault wizards, stream recovery into a folder and the consistency check
// with an option word given as hexadecimal text. The maintenance wizards prepare their command as the snap-in's own
// commands are prepared. Each shows over the caller's window (a window of the control library, or none).
#include "MaintenanceWizard.h"
#include "MgmtsnapResIds.h"
#include "NewVaultWizard.h"
#include "ToolCommandDispatcher.h"
#include "UpgradeVaultWizard.h"

#include <Base/Types.h>

#include <QWidget>

namespace {

OptionalText Given(LPCWSTR text) { return text ? OptionalText(CString(text)) : std::nullopt; }

HRESULT RunWizard(HWND parent, ToolCommand command) {
  bool handled = false;
  const HRESULT prepared = ToolCommandDispatcher::Prepare(&command, &handled);
  if (prepared != 0) return prepared;
  return MaintenanceWizard::Run(reinterpret_cast<QWidget*>(parent), command);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT KsToolsStreamRecoveryWizard(HWND parent, LPCWSTR computer,
                                                                                      LPCWSTR vault, LPCWSTR folder) {
  ToolCommand command;
  command.id = kCmdStreamRecovery;
  command.computer = Given(computer);
  command.vault = Given(vault);
  command.detail3 = Given(folder);
  return RunWizard(parent, std::move(command));
}

extern "C" __attribute__((visibility("default"))) HRESULT KsToolsVaultConsistencyWizard(HWND parent, LPCWSTR computer,
                                                                                        LPCWSTR vault,
                                                                                        LPCWSTR options) {
  ToolCommand command;
  command.id = kCmdConsistency;
  command.computer = Given(computer);
  command.vault = Given(vault);
  command.detail4 = Given(options);
  return RunWizard(parent, std::move(command));
}

extern "C" __attribute__((visibility("default"))) HRESULT KsToolsNewVaultWizard(HWND parent, LPCWSTR computer) {
  return NewVaultWizard::Run(reinterpret_cast<QWidget*>(parent), CString(computer));
}

extern "C" __attribute__((visibility("default"))) HRESULT KsToolsUpgradeVaultsWizard(HWND parent, LPCWSTR computer,
                                                                                     LPCWSTR vault) {
  return UpgradeVaultWizard::Run(reinterpret_cast<QWidget*>(parent), CString(computer), CString(vault));
}
