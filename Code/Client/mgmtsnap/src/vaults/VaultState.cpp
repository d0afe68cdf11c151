#include "VaultState.h"

#include "MgmtsnapResIds.h"
#include "NodeImages.h"

VaultState VaultState::FromUpgradeState(LONG upgradeState, DWORD statusBits) {
  VaultState state;
  state.status = statusBits;
  if (upgradeState == 1) state.level = 1;
  if (upgradeState == 2) state.level = -1;
  if (upgradeState == 4) state.status |= kUndefined;
  return state;
}

UINT VaultState::StatusStringId() const {
  if (status & kUpgradeInProgress) return 1052;
  if (status & kRepairInProgress) return 1053;
  if (status & kBackupFailed) return 1055;
  if (status & kBackupRequired) return level > 0 ? 1350 : 1054;
  if (status & kReindexRequired) return 1153;
  if (level > 0) return 1050;
  if (level < 0) return 1057;
  if (status & kUndefined) return 1058;
  return 1051;
}

int VaultState::Image() const {
  if (status & kReindexRequired) return kImageVaultReindex;
  if (level > 0) return kImageVaultUpgrade;
  return kImageVault;
}

bool VaultState::IsCommandEnabled(LONG command) const {
  switch (command) {
    case kCmdRecoveryLog:
    case kCmdOpenInConfigurator:
    case kCmdMakeDefault:
    case kCmdRemoveHistory:
    case kCmdArchive:
    case kCmdUnlockDocuments:
    case kCmdUnlockUserDocuments:
      return level == 0 && !(status & kReindexRequired);
    case kCmdUpgradeVaults:
      return level > 0;
    default:
      return true;
  }
}

// A reindex counts only as a reindex: it neither asks for an upgrade nor for a backup.
DWORD VaultState::SummaryBits() const {
  DWORD bits = 0;
  if (level > 0) bits |= 0x1;
  if (level < 0) bits |= 0x2;
  if (status & (kBackupRequired | kBackupFailed)) bits |= 0x4;
  if (status & kReindexRequired) bits |= 0x10;
  return bits;
}
