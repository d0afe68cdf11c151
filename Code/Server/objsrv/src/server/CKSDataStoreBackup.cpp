// CKSDataStore: preparing the data store for backup (the DataStore.ini file beside the engine's backup files).
#include "CKSDataStore.h"

#include "KsBackupLock.h"
#include "KsBackupState.h"
#include "KsDataStoreIni.h"
#include "KsDataStoreRegistry.h"
#include "KsIncompleteBackupMark.h"
#include "KsManagerCaller.h"
#include "KsProductRoot.h"
#include "KsRegistryKey.h"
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
// system and the server's own account, as every client of the server can reach this object. One backup of the
// data store at a time (KsBackupLock).
HRESULT CKSDataStore::PrepareForBackup(IKSProgress* progress) {
  if (const HRESULT allowed = KsCheckManagerCaller(Error()); FAILED(allowed)) return allowed;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!dataServer_) return Error().Raise(E_UNEXPECTED);
  return CvComBoundary([&]() -> HRESULT {
    KsBackupLock lock;
    const HRESULT hr = lock.Take(Error(), Name());
    return FAILED(hr) ? hr : PrepareHeldBackup(progress);
  });
}

// The location is stored and the backup taken under one hold of the backup lock: a second backup that set its
// own location meanwhile would otherwise send this one's files into its folder.
HRESULT CKSDataStore::PrepareForBackupAt(BSTR location, IKSProgress* progress) {
  if (const HRESULT allowed = KsCheckManagerCaller(Error()); FAILED(allowed)) return allowed;
  if (!location || !*location) return Error().Raise(E_INVALIDARG);
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!dataServer_) return Error().Raise(E_UNEXPECTED);
  return CvComBoundary([&]() -> HRESULT {
    KsBackupLock lock;
    HRESULT hr = lock.Take(Error(), Name());
    if (FAILED(hr)) return hr;
    const std::u16string earlier = StoredBackupLocation();
    hr = StoreBackupLocation(BStrText(location));
    if (SUCCEEDED(hr)) hr = PrepareHeldBackup(progress);
    if (FAILED(hr)) {  // a failed run changes no setting; its own error stays the caller's
      CKSError kept;
      kept.AssignFrom(Error());
      StoreBackupLocation(earlier);
      Error().AssignFrom(kept);
      Error().Publish();
    }
    return hr;
  });
}

// The folder is marked incomplete before anything is written into it, and the mark is taken away only once the
// engine's files are all there: a backup that fails, or a server that stops during it, leaves a folder that no
// restore takes for a backup.
HRESULT CKSDataStore::PrepareHeldBackup(IKSProgress* progress) {
  HRESULT hr = StartProgress(progress);
  BStr folder, engineLocation;
  if (SUCCEEDED(hr)) hr = WriteBackupDescription(folder, engineLocation);
  if (FAILED(hr)) return hr;
  ReportVaultStatus();
  KsReportPrepareForBackup(Error(), Name(), true, S_OK);
  hr = dataServer_->PrepareBackup(engineLocation.Get(), progress);
  if (FAILED(hr)) Error().TakeOver(hr, dataServer_.Get());
  if (SUCCEEDED(hr)) hr = KsIncompleteBackupMark::Remove(Error(), Text(folder));
  KsReportPrepareForBackup(Error(), Name(), false, hr);
  if (FAILED(hr)) Error().Publish();  // the report's own texts must not replace the engine's error
  return hr;
}

std::u16string CKSDataStore::StoredBackupLocation() {
  KsRegistryKey key;
  BStr text;
  if (!key.Open(KsDataStoreKeyPath(Name()) + u"\\CompoundItemService", KEY_READ) ||
      FAILED(KsRegQueryString(key.Get(), u"BackupLocation", nullptr, &text)) || !text.Get()) {
    return {};
  }
  return Text(text);
}

HRESULT CKSDataStore::StoreBackupLocation(const std::u16string& location) {
  ComPtr<IKSGenericParameters3> generic;
  HRESULT hr = BackupParameters(&generic);
  if (FAILED(hr)) return hr;
  hr = generic->put_BackupLocation(BStr(location.c_str()).Get());
  return FAILED(hr) ? Error().TakeOver(hr, generic.Get()) : hr;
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

// The data store's parameter object as the server hands it out.
HRESULT CKSDataStore::BackupParameters(IKSGenericParameters3** generic) {
  ComPtr<IKSServer> server;
  HRESULT hr = Error().Ask(server_.Get(), IID_IKSServer, &server);
  ComPtr<IUnknown> parameters;
  if (SUCCEEDED(hr)) hr = server->GetDataStoreParameters(name_.Get(), &parameters);
  if (FAILED(hr)) return Error().TakeOver(hr, server.Get());
  return Error().Ask(parameters.Get(), IID_IKSGenericParameters3, generic);
}

// Creates the backup folder, marks it incomplete, writes DataStore.ini into it and answers where the engine is to
// write its files.
HRESULT CKSDataStore::WriteBackupDescription(BStr& folder, BStr& engineLocation) {
  ComPtr<IKSGenericParameters3> generic;
  HRESULT hr = BackupParameters(&generic);
  BStr dataPath, localDataPath;
  if (SUCCEEDED(hr)) hr = generic->get_BackupLocation(&folder);
  if (SUCCEEDED(hr)) hr = generic->get_DataPath(&dataPath);
  if (SUCCEEDED(hr)) hr = generic->get_LocalDataPath(&localDataPath);
  if (FAILED(hr)) return generic ? Error().TakeOver(hr, generic.Get()) : hr;
  if (!CreateDirectoryW(folder.Get(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Error().Raise(KSOM_E_FOLDERNOTFOUND, 0, folder.Get());
  }
  hr = KsIncompleteBackupMark::Put(Error(), Text(folder), Name());
  if (SUCCEEDED(hr)) hr = KsWriteDataStoreIni(Error(), Name(), Text(folder));
  if (FAILED(hr)) return hr;
  engineLocation = BStr(KsEngineBackupLocation(Text(folder), Text(dataPath), Text(localDataPath)).c_str());
  return S_OK;
}
