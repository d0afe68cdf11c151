// CKSServer: restoring a data store from a backup folder (its DataStore.ini and the engine's backup files).
#include "CKSServer.h"

#include "CDavDbLoaderClient.h"
#include "CKSCriticalSection.h"
#include "CKSDataStore.h"
#include "CLibrary.h"
#include "KsDataStoreIni.h"
#include "KsDataStoreRegistry.h"
#include "KsEngineLibrary.h"
#include "KsIncompleteBackupMark.h"
#include "KsModuleServices.h"
#include "KsPreciseTime.h"
#include "KsProductRoot.h"
#include "KsRecoveryLogFolder.h"
#include "KsRegistryKey.h"
#include "KsRestorePlacement.h"

#include <objsrv/KsomErrors.h>

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Files/Files.h>
#include <Registry/Registry.h>

namespace {

// A backup whose file was written later than now was made under a clock that ran ahead: refused, because
// the stamps it carries would make every later backup look older than this one.
HRESULT CheckBackupTime(CKSError& error, const std::u16string& folder) {
  const std::u16string path = KsDataStoreIniPath(folder);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD code = GetLastError();
    return error.Raise(HRESULT_FROM_WIN32(code ? code : ERROR_FILE_NOT_FOUND));
  }
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);  // after the file's time was read, and as fine as it
  const auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return ticks(data.ftLastWriteTime) > ticks(now) ? error.Raise(KSOM_E_INVALIDBACKUPTIME) : S_OK;
}

bool DataStoreRegistered(const std::u16string& name) {
  KsRegistryKey key;
  return key.Open(KsDataStoreKeyPath(name), KEY_READ);
}

// On a 64-bit computer a backup of a first-generation engine library is restored with the third-generation
// library of the same kind (the first generation has no 64-bit build).
void UpgradeFirstGenerationLibrary(const std::u16string& name) {
  KsRegistryKey key;
  if (!key.Open(KsDataStoreKeyPath(name) + u"\\CompoundItemService", KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE)) return;
  BStr library;
  if (FAILED(KsRegQueryString(key.Get(), u"DllName", nullptr, &library)) || !library.Get()) return;
  const OLECHAR* replacement = nullptr;
  switch (KsGetEngineLibraryType(library.Get())) {
    case 1: replacement = u"qs3.dll"; break;
    case 2: replacement = u"qs3sql.dll"; break;
    case 3: replacement = u"qs3ora.dll"; break;
    default: return;
  }
  const std::u16string text = replacement;
  RegSetValueExW(key.Get(), u"DllName", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
}

}  // namespace

HRESULT CKSServer::RestoreDataStore(BSTR folder, IKSProgress* progress) {
  BStr name;
  return RestoreDataStoreEx(folder, &name, progress);
}

// The registration is rebuilt from the backup only when the data store is unknown here; a restore that fails
// after that removes the rebuilt registration again, so the computer is left as it was.
HRESULT CKSServer::RestoreDataStoreEx(BSTR folder, BSTR* name, IKSProgress* progress) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return CvComBoundary([&]() -> HRESULT {
    if (progress) {
      const HRESULT started = progress->SetPosition(0);
      if (started == E_ACCESSDENIED) {
        progress = nullptr;
      } else if (FAILED(started)) {
        return Error().TakeOver(started, progress);
      }
    }
    const std::u16string where = BStrText(folder);
    if (where.empty()) return Error().Raise(E_INVALIDARG);
    HRESULT hr = KsIncompleteBackupMark::RefuseMarked(Error(), where);
    if (SUCCEEDED(hr)) hr = CheckBackupTime(Error(), where);
    KsDataStoreIniContent content;
    if (SUCCEEDED(hr)) hr = KsReadDataStoreIni(Error(), where, &content);
    // Used only when the data store is new here (an existing registration is kept as it is).
    std::u16string recoveryFolder;
    if (SUCCEEDED(hr) && !DataStoreRegistered(content.name)) {
      hr = KsPlaceRestoredDataStore(Error(), &content, &recoveryFolder);
    }
    bool created = false;
    if (SUCCEEDED(hr)) hr = KsApplyDataStoreIni(Error(), content, &created);
    if (FAILED(hr)) return hr;
    hr = RestoreDatabase(content.name, folder, progress);
    if (FAILED(hr)) {
      if (created) KsDeleteRegistryTree(KsDataStoreKeyPath(content.name));
      return hr;
    }
    // The data is in place from here on: a failure of the full-text catalog leaves the data store registered. A
    // folder for recovery work that cannot be made leaves it without one; its recovery logs then name the folder.
    if (created && !recoveryFolder.empty()) KsMakeRecoveryLogFolder(recoveryFolder);
    hr = RestoreFullText(content.name);
    if (FAILED(hr)) return hr;
    KsWriteDateValue(KsDataStoreKeyPath(content.name), u"LastSuccessfulPrepareForBackup", KsGetPreciseSystemDate());
    KsGetDbLoaderClient().LoadDatabase(content.name.c_str(), 0);
    *name = SysAllocString(content.name.c_str());
    return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}

// The engine's restore of the database of the (registered) data store name. The data store's exclusive-open
// lock is held from before the host closes the database until the engine has put the new one in place, so that
// no process opens the data store in between (its opens answer KSOM_E_SERVERBUSY meanwhile).
HRESULT CKSServer::RestoreDatabase(const std::u16string& name, BSTR folder, IKSProgress* progress) {
  HANDLE holder = nullptr;
  HRESULT hr = KsAcquireDataStoreMutex(name, &holder);
  if (FAILED(hr)) return Error().Raise(hr);
  hr = RestoreClosedDatabase(name, folder, progress);
  CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
  KsReleaseDataStoreMutex(holder);
  return hr;
}

HRESULT CKSServer::RestoreClosedDatabase(const std::u16string& name, BSTR folder, IKSProgress* progress) {
  KsCloseDatabaseInServer(name.c_str());
  BSTR given = SysAllocString(name.c_str());
  ComPtr<IUnknown> made;
  HRESULT hr = library_->CreateDataServer(Error(), &given, FALSE, &made);
  SysFreeString(given);
  if (FAILED(hr)) return hr;
  UpgradeFirstGenerationLibrary(name);
  ComPtr<IKSDataServer> dataServer;
  hr = Error().Ask(made.Get(), IID_IKSDataServer, &dataServer);
  if (FAILED(hr)) return hr;
  hr = dataServer->Restore(BStr(KsDataStoreKeyPath(name).c_str()).Get(), folder, progress);
  return FAILED(hr) ? Error().TakeOver(hr, dataServer.Get()) : hr;
}

HRESULT CKSServer::RestoreFullText(const std::u16string& name) {
  HRESULT hr = S_OK;
  VARIANT_BOOL fullText = VARIANT_FALSE;
  BStr dataStore(name.c_str());
  // A data store with full-text search gets its catalog made again on this computer.
  if (SUCCEEDED(GetFullTextEnabled(dataStore.Get(), &fullText)) && fullText) {
    hr = SetFullTextEnabled(dataStore.Get(), VARIANT_TRUE);
  }
  return hr;
}
