// What the vault list knows of one vault: how far its schema is from the server's (level) and the server's status
// bits, and what follows from them: the status text, the picture and which vault commands may run.
#pragma once

#include <Base/Types.h>

struct VaultState {
  static constexpr DWORD kUpgradeInProgress = 0x1;
  static constexpr DWORD kRepairInProgress = 0x2;
  static constexpr DWORD kBackupRequired = 0x4;
  static constexpr DWORD kBackupFailed = 0x8;
  static constexpr DWORD kReindexRequired = 0x10;
  static constexpr DWORD kUndefined = 0x80000000;

  // +1 needs an upgrade, -1 needs newer software, 0 current.
  int level = 0;
  DWORD status = 0;

  // The server's upgrade state of a data store: 1 upgrade, 2 newer software, 4 undefined, anything else current.
  static VaultState FromUpgradeState(LONG upgradeState, DWORD statusBits);

  UINT StatusStringId() const;
  int Image() const;
  bool IsCommandEnabled(LONG command) const;
  // The bits the list's summary collects for this vault: 0x1 upgrade needed, 0x2 newer software needed, 0x4 a
  // backup to schedule, 0x10 a reindex.
  DWORD SummaryBits() const;
};
