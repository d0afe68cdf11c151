// Backup, restore, import and deletion of data stores: the server's calls in order, with the error object of the
// call that failed.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>

#include "BackupDescription.h"
#include "DataStoreOpening.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>

namespace {

enum class Operation { PrepareForBackup, Import, ImportCurrentState };

HRESULT RunOnDataStore(Operation operation, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR sourceComputer,
                       LPCWSTR sourceDataStore, IKSProgress* progress, IErrorInfo** error) {
  const ComPtr<IKSProgress> held(progress);
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  ComPtr<DKSDataStore> target;
  if (SUCCEEDED(hr)) hr = KsToolsOpenDataStore(server.Get(), dataStore, &target, error);
  if (FAILED(hr)) return hr;
  if (operation == Operation::PrepareForBackup) {
    hr = target->PrepareForBackup(progress);
    KsToolsCheckError(target.Get(), IID_DKSDataStore, hr, error);
    return hr;
  }
  if (!sourceDataStore || !*sourceDataStore) return E_INVALIDARG;
  ComPtr<DKSServer> sourceServer;
  hr = KsToolsConnectToServer(sourceComputer, &sourceServer);
  ComPtr<DKSDataStore> source;
  if (SUCCEEDED(hr)) hr = KsToolsOpenDataStore(sourceServer.Get(), sourceDataStore, &source, error);
  if (FAILED(hr)) return hr;
  hr = target->Import(source.Get(), operation == Operation::ImportCurrentState ? 1 : 0, progress);
  KsToolsCheckError(target.Get(), IID_DKSDataStore, hr, error);
  return hr;
}

// A restore replaces the database of a registered data store of the backup's name. The server would close one
// that is open and working under its clients, so such a data store is refused; only one the server cannot open
// (a broken one, the reason for restoring over it) or none at all is replaced.
HRESULT RefuseDataStoreInUse(LPCWSTR computer, DKSServer* server, LPCWSTR location) {
  if (!KsIsSameComputer(computer, nullptr)) return S_OK;
  const std::u16string name = BackupDescription::DataStoreName(location);
  if (name.empty()) return S_OK;
  ComPtr<IDispatch> open;
  const HRESULT hr = server->GetDataStore(BStr(name.c_str()).Get(), &open);
  // A busy engine is one at work for its clients.
  return (SUCCEEDED(hr) && open) || hr == KSOM_E_SERVERBUSY ? HRESULT_FROM_WIN32(ERROR_BUSY) : S_OK;
}

}  // namespace

HRESULT KsToolsPrepareForBackup(LPCWSTR computer, LPCWSTR dataStore, IKSProgress* progress, IErrorInfo** error) {
  return RunOnDataStore(Operation::PrepareForBackup, computer, dataStore, nullptr, nullptr, progress, error);
}

HRESULT KsToolsPrepareForBackupAt(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR location, IKSProgress* progress,
                                  IErrorInfo** error) {
  const ComPtr<IKSProgress> held(progress);
  if (!dataStore || !*dataStore || !location || !*location) return E_INVALIDARG;
  ComPtr<DKSDataStore> opened;
  HRESULT hr = KsToolsOpenDataStore(computer, dataStore, &opened, error);
  ComPtr<DKSDataStore2> target;
  if (SUCCEEDED(hr)) hr = opened.As(&target);
  if (FAILED(hr)) return hr;
  BStr substituted;
  substituted.Attach(KsSubstituteDataStoreName(dataStore, location));
  hr = target->PrepareForBackupAt(substituted.Get(), progress);
  KsToolsCheckError(target.Get(), IID_DKSDataStore2, hr, error);
  return hr;
}

HRESULT KsToolsCreateBackup(LPCWSTR computer, LPCWSTR dataStore, LONG, IKSProgress* progress, IErrorInfo** error) {
  return RunOnDataStore(Operation::PrepareForBackup, computer, dataStore, nullptr, nullptr, progress, error);
}

HRESULT KsToolsImportDatastore(LPCWSTR computer, LPCWSTR target, LPCWSTR sourceComputer, LPCWSTR sourceDataStore,
                               LONG flag, IKSProgress* progress, IErrorInfo** error) {
  return RunOnDataStore(flag ? Operation::ImportCurrentState : Operation::Import, computer, target, sourceComputer,
                        sourceDataStore, progress, error);
}

HRESULT KsToolsRestoreBackupAt(LPCWSTR computer, LPCWSTR location, IKSProgress* progress, IErrorInfo** error) {
  const ComPtr<IKSProgress> held(progress);
  if (!location || !*location) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (SUCCEEDED(hr)) hr = RefuseDataStoreInUse(computer, server.Get(), location);
  if (FAILED(hr)) return hr;
  ComPtr<IKSServer7> named;
  if (SUCCEEDED(server.As(&named))) {
    BStr restored;
    hr = named->RestoreDataStoreEx(BStr(location).Get(), &restored, progress);
    KsToolsCheckError(named.Get(), IID_IKSServer7, hr, error);
    return hr;
  }
  hr = server->RestoreDataStore(BStr(location).Get(), progress);
  KsToolsCheckError(server.Get(), IID_DKSServer, hr, error);
  return hr;
}

HRESULT KsToolsDeleteDatastore(LPCWSTR computer, LPCWSTR dataStore, IErrorInfo** error) {
  if (!dataStore || !*dataStore) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  hr = server->DeleteDataStore(BStr(dataStore).Get());
  KsToolsCheckError(server.Get(), IID_DKSServer, hr, error);
  return hr;
}

HRESULT KsToolsDeleteSection(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, IErrorInfo** error) {
  if (!dataStore || !*dataStore || !section || !*section) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  ComPtr<DKSDataStore> store;
  if (SUCCEEDED(hr)) hr = KsToolsOpenDataStore(server.Get(), dataStore, &store, error);
  if (FAILED(hr)) return hr;
  hr = store->Reserved1(BStr(section).Get());
  KsToolsCheckError(store.Get(), IID_DKSDataStore, hr, error);
  return hr;
}
