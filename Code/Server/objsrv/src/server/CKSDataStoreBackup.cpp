// CKSDataStore: preparing the data store for backup (the DataStore.ini file beside the engine's backup files).
#include "CKSDataStore.h"

#include "KsBackupState.h"
#include "KsDataStoreIni.h"
#include "KsManagerCaller.h"
#include "KsVaultStatus.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>

#include <Com/ComBase.h>
#include <Files/Files.h>

namespace {

std::u16string Text(const BStr& text) { return std::u16string(text.View()); }

}  // namespace

// A sink that refuses with E_ACCESSDENIED (a caller that went away or may not be called back) is dropped and
// the work goes on without it; another failure ends the operation.
HRESULT CKSDataStore::StartProgress(IKSProgress*& progress) {
  if (!progress) return S_OK;
  const HRESULT hr = progress->SetPosition(0);
  if (hr == E_ACCESSDENIED) {
    progress = nullptr;
    return S_OK;
  }
  return FAILED(hr) ? Error().TakeOver(hr, progress) : S_OK;
}

// Administration of the data store: refused (E_ACCESSDENIED) to any caller but the server's manager, the local
// system and the server's own account, as every client of the server can reach this object.
HRESULT CKSDataStore::PrepareForBackup(IKSProgress* progress) {
  if (const HRESULT allowed = KsCheckManagerCaller(Error()); FAILED(allowed)) return allowed;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!dataServer_) return Error().Raise(E_UNEXPECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = StartProgress(progress);
    BStr engineLocation;
    if (SUCCEEDED(hr)) hr = WriteBackupDescription(engineLocation);
    if (FAILED(hr)) return hr;
    ReportVaultStatus();
    KsReportPrepareForBackup(Error(), Name(), true, S_OK);
    hr = dataServer_->PrepareBackup(engineLocation.Get(), progress);
    if (FAILED(hr)) Error().TakeOver(hr, dataServer_.Get());
    KsReportPrepareForBackup(Error(), Name(), false, hr);
    if (FAILED(hr)) Error().Publish();  // the report's own texts must not replace the engine's error
    return hr;
  });
}

// The vault's counters go to the event log with every backup; a vault that cannot be counted only misses its line.
void CKSDataStore::ReportVaultStatus() {
  KsVaultStatus status;
  ComPtr<IKSDataStore> self;
  if (SUCCEEDED(QueryInterface(IID_IKSDataStore, reinterpret_cast<void**>(&self))) &&
      SUCCEEDED(status.Capture(Error(), self.Get()))) {
    status.Report();
  } else {
    Error().ClearErrorInfo();
  }
}

// Creates the backup folder, writes DataStore.ini into it and answers where the engine is to write its files.
HRESULT CKSDataStore::WriteBackupDescription(BStr& engineLocation) {
  ComPtr<IKSServer> server;
  HRESULT hr = Error().Ask(server_.Get(), IID_IKSServer, &server);
  ComPtr<IUnknown> parameters;
  if (SUCCEEDED(hr)) hr = server->GetDataStoreParameters(name_.Get(), &parameters);
  if (FAILED(hr)) return Error().TakeOver(hr, server.Get());
  ComPtr<IKSGenericParameters3> generic;
  hr = Error().Ask(parameters.Get(), IID_IKSGenericParameters3, &generic);
  BStr folder, dataPath, localDataPath;
  if (SUCCEEDED(hr)) hr = generic->get_BackupLocation(&folder);
  if (SUCCEEDED(hr)) hr = generic->get_DataPath(&dataPath);
  if (SUCCEEDED(hr)) hr = generic->get_LocalDataPath(&localDataPath);
  if (FAILED(hr)) return Error().TakeOver(hr, generic.Get());
  if (!CreateDirectoryW(folder.Get(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Error().Raise(KSOM_E_FOLDERNOTFOUND, 0, folder.Get());
  }
  hr = KsWriteDataStoreIni(Error(), Name(), Text(folder));
  if (FAILED(hr)) return hr;
  engineLocation = BStr(KsEngineBackupLocation(Text(folder), Text(dataPath), Text(localDataPath)).c_str());
  return S_OK;
}
