// One run of the Upgrade Vault wizard: the vaults of the server that need an upgrade, which of them are ticked,
// and how each upgrade of this run went.
#pragma once

#include <Base/CString.h>
#include <Base/Errors.h>
#include <Base/Types.h>

#include <vector>

struct UpgradeVaultEntry {
  CString name;
  CString displayName;
  CString engine;
  bool selected = false;
  bool finished = false;
  bool failed = false;
};

struct UpgradeVaultWizardData {
  CString computer;
  CString preselected;
  std::vector<UpgradeVaultEntry> vaults;
  bool loaded = false;
  HRESULT listResult = S_FALSE;  // of reading the list; S_FALSE until the selection page was shown
  bool running = false;
  bool cancelRequested = false;
};
