// The Upgrade Vault wizard: the vaults of a server that need a schema upgrade, ticked by the administrator and
// upgraded one after the other with progress; a failed one is reported and the next one may follow. The wizard
// closes only when every vault that needed an upgrade has it.
#pragma once

#include "UpgradeVaultWizardData.h"

#include <memory>

struct IKSExtendedProgress;

class CcPropertySheet;
class QWidget;

class UpgradeVaultWizard {
 public:
  static std::shared_ptr<UpgradeVaultWizardData> MakeData(const CString& computer, const CString& preselected);
  static std::unique_ptr<CcPropertySheet> MakeSheet(QWidget* parent, const std::shared_ptr<UpgradeVaultWizardData>& data);
  // S_FALSE when the selection page was never shown, else the result of reading the vault list.
  static HRESULT Run(QWidget* parent, const CString& computer, const CString& preselected);

  // Reads the vaults that need an upgrade (a vault the server marks as needing one; not those that need newer
  // software or whose state is unknown) into the record, with their display names and engines.
  static HRESULT ReadVaults(UpgradeVaultWizardData* data);
  // Upgrades the ticked vaults in list order until one fails and the administrator stops; true when every vault
  // that needed an upgrade has it.
  static bool UpgradeSelected(QWidget* parent, UpgradeVaultWizardData* data, IKSExtendedProgress* progress);
};
