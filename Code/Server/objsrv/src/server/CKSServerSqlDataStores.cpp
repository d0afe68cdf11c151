// The server's data stores on a database server: creating them, and the parameter objects of the database server
// back ends (the server kind, and the Oracle kind, which does not exist on this system: its libraries are never
// found, so its creations and parameter objects answer KSOM_E_ENGINENOTAVAILABLE).
#include "CKSMSSQLEngineParameters.h"
#include "CKSMSSQLParameters.h"
#include "CKSOracleEngineParameters.h"
#include "CKSOracleParameters.h"
#include "CKSServer.h"
#include "KsDataStoreRegistry.h"
#include "KsEngineLibrary.h"
#include "KsProgramFolderLibrary.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

namespace {

// Each path of a new data store is kept in a value of at most 260 characters.
constexpr size_t kMaxPath = 260;

// The server back end's library for a generation: 0/1 "QuorvelSQL.dll", 5 "qs5sql.dll", else "qs3sql.dll".
const OLECHAR* ServerKindEngineLibrary(DWORD generation) {
  if (generation == 0 || generation == 1) return u"QuorvelSQL.dll";
  return generation == 5 ? u"qs5sql.dll" : u"qs3sql.dll";
}

// What a new data store on a database server writes into its CompoundItemService.
struct SqlStoreValues {
  std::u16string name, library, dataPath, indexPath, logPath, traceName, serverName, localDataPath;
  bool databaseExists = false;

  // Whether every text fits its value.
  bool Fits() const {
    for (const std::u16string* text :
         {&dataPath, &indexPath, &logPath, &traceName, &serverName, &localDataPath}) {
      if (text->size() > kMaxPath) return false;
    }
    return true;
  }
};

// The values in their order; the first failing write ends the list. The back end keeps the data store in a
// schema of the server's database: "Schemaname" names it after the data store, as "Datastorename" names the
// database.
bool WriteSqlStoreValues(HKEY key, const SqlStoreValues& v) {
  if (!KsSetRegistryString(key, u"DllName", v.library) || !KsSetRegistryString(key, u"Datastorename", v.name) ||
      !KsSetRegistryString(key, u"Schemaname", v.name) || !KsSetRegistryString(key, u"DataPath", v.dataPath)) {
    return false;
  }
  const struct {
    const OLECHAR* value;
    const std::u16string& text;
  } optional[] = {{u"LocalDataPath", v.localDataPath}, {u"TraceName", v.traceName}, {u"IndexPath", v.indexPath},
                  {u"LogPath", v.logPath}, {u"Servername", v.serverName}};
  for (const auto& entry : optional) {
    if (!entry.text.empty() && !KsSetRegistryString(key, entry.value, entry.text)) return false;
  }
  const DWORD notCreated = v.databaseExists ? 0 : 1;
  return RegSetValueExW(key, u"DatabaseNotCreated", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&notCreated),
                        sizeof notCreated) == ERROR_SUCCESS;
}

}  // namespace

HRESULT CKSServer::CreateSQLDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath,
                                      BSTR tracePath, BSTR serverName) {
  return CreateSQLDataStore2(name, rootPath, dataPath, indexPath, logPath, tracePath, serverName, nullptr);
}

HRESULT CKSServer::CreateSQLDataStore2(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath,
                                       BSTR tracePath, BSTR serverName, BSTR localDataPath) {
  return CreateSQLDataStoreWorker(name, rootPath, dataPath, indexPath, logPath, tracePath, serverName,
                                  localDataPath, VARIANT_FALSE);
}

HRESULT CKSServer::CreateSQLDataStore3(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath,
                                       BSTR tracePath, BSTR serverName, BSTR localDataPath,
                                       VARIANT_BOOL databaseExists) {
  return CreateSQLDataStoreWorker(name, rootPath, dataPath, indexPath, logPath, tracePath, serverName,
                                  localDataPath, databaseExists);
}

// A path too long for its value is refused before anything is registered, as is a missing engine library. A value
// that cannot be written removes the registration again: a data store without its engine values would otherwise
// be opened as one of the embedded engine, with its data in a local file.
HRESULT CKSServer::CreateSQLDataStoreWorker(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath,
                                            BSTR tracePath, BSTR serverName, BSTR localDataPath,
                                            VARIANT_BOOL databaseExists) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!dataPath || !*dataPath) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    SqlStoreValues values;
    values.name = BStrText(name);
    values.library = ServerKindEngineLibrary(KsGetDefaultEngine());
    values.dataPath = BStrText(dataPath);
    values.indexPath = BStrText(indexPath);
    values.logPath = BStrText(logPath);
    values.serverName = BStrText(serverName);
    values.databaseExists = databaseExists != VARIANT_FALSE;
    const std::u16string trace = BStrText(tracePath);
    if (!trace.empty()) values.traceName = trace + (trace.back() == u'\\' ? u"" : u"\\") + values.name + u".trc";
    const std::u16string local = BStrText(localDataPath);
    if (!local.empty() && _wcsicmp(local.c_str(), values.dataPath.c_str()) != 0) values.localDataPath = local;
    if (!values.Fits() || BStrText(rootPath).size() > kMaxPath) return Error().Raise(E_INVALIDARG);
    if (!KsProgramFolderLibrary::Present(values.library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);

    HRESULT hr = KsRegisterNewDataStore(Error(), values.name, BStrText(rootPath));
    if (FAILED(hr)) return hr;
    lastRegisteredName_ = BStr(values.name.c_str());
    const std::u16string path = KsDataStoreKeyPath(values.name) + u"\\CompoundItemService";
    bool written = false;
    {
      KsRegistryKey key;
      written = key.Create(path) && WriteSqlStoreValues(key.Get(), values);
    }
    if (!written) {
      KsDeleteRegistryTree(KsDataStoreKeyPath(values.name));
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    }
    hr = CreateDataStoreDatabase(values.name);
    if (SUCCEEDED(hr)) {
      GiveRecoveryLogFolder(values.name, values.localDataPath.empty() ? values.dataPath : values.localDataPath,
                            BStrText(rootPath));
    }
    return hr;
  });
}

HRESULT CKSServer::NewServerKindParameters(int32_t engine, BSTR name, IUnknown** parameters) {
  ComPtr<CKSGenericParameters> made;
  const bool oracle = engine == 3 || engine == 9 || engine == 12;
  if (oracle) {
    made.Attach(new CKSOracleParameters(BStrText(name), KsGetEngineName(engine)));
  } else {
    made.Attach(new CKSMSSQLParameters(BStrText(name), KsGetEngineName(engine)));
  }
  return Error().Ask(static_cast<IKSGenericParameters4*>(made.Get()), IID_IUnknown, parameters);
}

// The library of the default engine generation is looked for in the host program's folder only, as for a data
// store's parameters.
HRESULT CKSServer::GetSQLEngineParameters(IUnknown** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    const OLECHAR* library = ServerKindEngineLibrary(KsGetDefaultEngine());
    if (!KsProgramFolderLibrary::Present(library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    ComPtr<CKSMSSQLEngineParameters> made;
    made.Attach(new CKSMSSQLEngineParameters(library));
    return Error().Ask(static_cast<IKSMSSQLEngineParameters2*>(made.Get()), IID_IUnknown, parameters);
  });
}

HRESULT CKSServer::GetOracleEngineParameters(IUnknown** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    const OLECHAR* library = KsOracleEngineLibrary(KsGetDefaultEngine());
    if (!KsProgramFolderLibrary::Present(library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    ComPtr<CKSOracleEngineParameters> made;
    made.Attach(new CKSOracleEngineParameters(library));
    return Error().Ask(static_cast<IKSOracleEngineParameters*>(made.Get()), IID_IUnknown, parameters);
  });
}
