// The choices of one run of the New Vault wizard, and the server's "_Template" data store whose settings give
// every path and size its default. An empty path means the template's default.
#pragma once

#include <Base/CString.h>
#include <Base/Types.h>
#include <Com/OleAuto.h>

struct NewVaultWizardData {
  NewVaultWizardData() {
    VariantInit(&templateMain);
    VariantInit(&templateRoot);
  }
  ~NewVaultWizardData() {
    VariantClear(&templateMain);
    VariantClear(&templateRoot);
  }
  NewVaultWizardData(const NewVaultWizardData&) = delete;
  NewVaultWizardData& operator=(const NewVaultWizardData&) = delete;

  CString computer;
  CString name;
  LONG offered = 0;      // the server's engines; 0 lists all
  LONG engine = 64;      // the engine's bit
  bool maintainHistory = true;
  bool workAreasDisabled = true;  // an empty vault's work areas, written when no template sets them
  bool import = false;
  bool useExistingStreams = false;
  CString sourceComputer;
  CString sourceVault;
  bool useTemplate = false;  // the environment template below is imported into the new vault
  CString templatePath;
  CString dataPath;
  CString streamPath;
  CString serverComputer;
  CString localDataPath;
  CString indexPath;
  CString logPath;
  int scenario = 0;  // 0 desktop, 1 typical, 2 high performance
  bool databaseExists = false;
  LONG relativeCacheSize = 70;
  LONG maximumCacheSize = 750;
  bool quarrycache = false;
  bool quarrycacheSupported = false;
  LONG maximumLogSize = 8;
  LONG snapshotInterval = 240;
  VARIANT templateMain;
  VARIANT templateRoot;
  HRESULT result = S_FALSE;  // of the last creation attempt; S_FALSE until Finish
  bool updating = false;
  bool running = false;          // while Finish creates the vault
  bool cancelRequested = false;  // Cancel pressed meanwhile (CancelRequest)
};
