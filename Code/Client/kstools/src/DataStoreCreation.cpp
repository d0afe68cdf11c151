// Creating data stores with the engine and engine version their parameters name, and vaults in them.
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsCreation.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsSettings.h>

#include "DataStoreOpening.h"
#include <KsTools/KsToolsParameters.h>

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Base/Errors.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

namespace {

// The values of the two parameter arrays, with the data store's name put in.
class CreationParameters {
 public:
  CreationParameters(LPCWSTR name, VARIANT* main, VARIANT* root) : name_(name), main_(main), root_(root) {}

  BStr Text(const char16_t* value, bool fromRoot = false) const {
    LONG type = 0;
    void* data = nullptr;
    BStr text;
    VARIANT* array = fromRoot ? root_ : main_;
    if (array && KsToolsGetNamedServiceParameter(array, value, &type, &data, nullptr) == 0 &&
        (type == KSTOOLS_PARAMETER_STRING || type == KSTOOLS_PARAMETER_STRING2)) {
      text.Attach(KsSubstituteDataStoreName(name_, static_cast<BSTR>(data)));
    }
    return text;
  }
  // The integer value; absent when not there or of another type.
  bool Integer(const char16_t* value, LONG* out) const {
    LONG type = 0;
    void* data = nullptr;
    if (!main_ || KsToolsGetNamedServiceParameter(main_, value, &type, &data, nullptr) != 0 ||
        type != KSTOOLS_PARAMETER_INTEGER) {
      return false;
    }
    *out = *static_cast<LONG*>(data);
    return true;
  }
  bool Has(const char16_t* value) const {
    return main_ && KsToolsGetNamedServiceParameter(main_, value, nullptr, nullptr, nullptr) == 0;
  }

 private:
  LPCWSTR name_;
  VARIANT* main_;
  VARIANT* root_;
};

BSTR OrEmpty(const BStr& text) {
  static BStr empty(u"");
  return text.Get() ? text.Get() : empty.Get();
}

// The engine version (1, 3 or 5) of an engine bit.
DWORD GenerationOf(LONG engine) {
  if (engine & (KSTOOLS_ENGINE_QUARRYSTORE | KSTOOLS_ENGINE_MSSQL | KSTOOLS_ENGINE_ORACLE)) return 1;
  if (engine & (KSTOOLS_ENGINE_QUARRYSTORE3 | KSTOOLS_ENGINE_MSSQL3 | KSTOOLS_ENGINE_ORACLE3)) return 3;
  return 5;
}

// The engine account's password, changed on the engine parameter object under key when the array asks for it.
HRESULT ChangeEnginePassword(const CreationParameters& values, IDispatch* engine, bool sql, BSTR key,
                             IErrorInfo** error) {
  if (!values.Has(u"Password")) return S_OK;
  const BStr old = values.Text(u"OldPassword"), wanted = values.Text(u"Password");
  HRESULT hr = E_NOINTERFACE;
  IID iid = sql ? IID_IKSMSSQLEngineParameters : IID_IKSOracleEngineParameters;
  if (sql) {
    ComPtr<IKSMSSQLEngineParameters> face;
    if (SUCCEEDED(ComPtr<IDispatch>(engine).As(&face))) hr = face->ChangePassword(key, OrEmpty(old), OrEmpty(wanted));
  } else {
    ComPtr<IKSOracleEngineParameters> face;
    if (SUCCEEDED(ComPtr<IDispatch>(engine).As(&face))) hr = face->ChangePassword(key, OrEmpty(old), OrEmpty(wanted));
  }
  KsToolsCheckError(engine, iid, hr, error);
  return hr;
}

HRESULT CreateQuarrystore(DKSServer* server, BSTR name, const CreationParameters& values, IErrorInfo** error) {
  const HRESULT hr = server->CreateDataStore(name, OrEmpty(values.Text(u"RootPath", true)),
                                             OrEmpty(values.Text(u"DataPath")), OrEmpty(values.Text(u"Tracename")));
  KsToolsCheckError(server, IID_DKSServer, hr, error);
  return hr;
}

HRESULT CreateSqlServer(LPCWSTR computer, DKSServer* server, BSTR name, const CreationParameters& values,
                        IErrorInfo** error) {
  const BStr rootPath = values.Text(u"RootPath", true), dataPath = values.Text(u"DataPath");
  const BStr indexPath = values.Text(u"IndexPath"), logPath = values.Text(u"LogPath");
  const BStr trace = values.Text(u"Tracename"), serverName = values.Text(u"Servername");
  BStr localDataPath = values.Text(u"LocalDataPath");
  if (!localDataPath.Get() || !*localDataPath.Get()) localDataPath = BStr(OrEmpty(dataPath));
  LONG notCreated = 0;
  values.Integer(u"DatabaseNotCreated", &notCreated);
  ComPtr<IDispatch> engine;
  HRESULT hr = server->GetSQLEngineParameters(&engine);
  KsToolsCheckError(server, IID_DKSServer, hr, error);
  if (FAILED(hr)) return hr;
  BStr key;
  if (serverName.Get()) {
    key = BStr(serverName.Get());
  } else {
    key.Attach(KsGetComputerDisplayName(computer));
  }
  hr = ChangeEnginePassword(values, engine.Get(), true, key.Get(), error);
  if (FAILED(hr)) return hr;
  ComPtr<DKSServer9> remote;
  ComPtr<IKSServer12> newest;
  ComPtr<IKSServer7> newer;
  if (SUCCEEDED(ComPtr<DKSServer>(server).As(&remote))) {
    hr = remote->CreateSQLDataStore3(name, OrEmpty(rootPath), OrEmpty(dataPath), OrEmpty(indexPath), OrEmpty(logPath),
                                     OrEmpty(trace), OrEmpty(serverName), localDataPath.Get(),
                                     notCreated ? VARIANT_TRUE : VARIANT_FALSE);
    KsToolsCheckError(remote.Get(), IID_DKSServer9, hr, error);
  } else if (SUCCEEDED(ComPtr<DKSServer>(server).As(&newest))) {
    hr = newest->CreateSQLDataStore3(name, OrEmpty(rootPath), OrEmpty(dataPath), OrEmpty(indexPath), OrEmpty(logPath),
                                     OrEmpty(trace), OrEmpty(serverName), localDataPath.Get(),
                                     notCreated ? VARIANT_TRUE : VARIANT_FALSE);
    KsToolsCheckError(newest.Get(), IID_IKSServer12, hr, error);
  } else if (SUCCEEDED(ComPtr<DKSServer>(server).As(&newer))) {
    hr = newer->CreateSQLDataStore2(name, OrEmpty(rootPath), OrEmpty(dataPath), OrEmpty(indexPath), OrEmpty(logPath),
                                    OrEmpty(trace), OrEmpty(serverName), localDataPath.Get());
    KsToolsCheckError(newer.Get(), IID_IKSServer7, hr, error);
  } else {
    hr = server->CreateSQLDataStore(name, OrEmpty(rootPath), OrEmpty(dataPath), OrEmpty(indexPath), OrEmpty(logPath),
                                    OrEmpty(trace), OrEmpty(serverName));
    KsToolsCheckError(server, IID_DKSServer, hr, error);
  }
  return hr;
}

HRESULT CreateOracle(DKSServer* server, BSTR name, const CreationParameters& values, IErrorInfo** error) {
  ComPtr<DKSServer2> server2;
  HRESULT hr = ComPtr<DKSServer>(server).As(&server2);
  if (FAILED(hr)) return hr;
  const BStr dataPath = values.Text(u"DataPath"), instance = values.Text(u"InstanceName");
  BStr localDataPath = values.Text(u"LocalDataPath");
  if (!localDataPath.Get() || !*localDataPath.Get()) localDataPath = BStr(OrEmpty(dataPath));
  ComPtr<IDispatch> engine;
  hr = server2->GetOracleEngineParameters(&engine);
  KsToolsCheckError(server2.Get(), IID_DKSServer2, hr, error);
  if (SUCCEEDED(hr)) hr = ChangeEnginePassword(values, engine.Get(), false, OrEmpty(instance), error);
  if (FAILED(hr)) return hr;
  LONG isLocal = 1;
  values.Integer(u"IsLocal", &isLocal);
  hr = server2->CreateOracleDataStore(name, OrEmpty(values.Text(u"RootPath", true)), localDataPath.Get(),
                                      nullptr, nullptr, OrEmpty(values.Text(u"Tracename")), OrEmpty(instance),
                                      isLocal ? VARIANT_TRUE : VARIANT_FALSE);
  KsToolsCheckError(server2.Get(), IID_DKSServer2, hr, error);
  return hr;
}

HRESULT CreateWithEngine(LPCWSTR computer, DKSServer* server, BSTR name, const CreationParameters& values,
                         LONG engine, IErrorInfo** error) {
  const HRESULT hr = KsToolsSetDefaultEngine(computer, GenerationOf(engine));
  if (FAILED(hr)) return hr;
  if (engine & (KSTOOLS_ENGINE_QUARRYSTORE | KSTOOLS_ENGINE_QUARRYSTORE3 | KSTOOLS_ENGINE_QUARRYSTORE5)) {
    return CreateQuarrystore(server, name, values, error);
  }
  if (engine & (KSTOOLS_ENGINE_MSSQL | KSTOOLS_ENGINE_MSSQL3 | KSTOOLS_ENGINE_MSSQL5)) {
    return CreateSqlServer(computer, server, name, values, error);
  }
  return CreateOracle(server, name, values, error);
}

}  // namespace

HRESULT KsToolsNewDatastore(LPCWSTR computer, LPCWSTR name, VARIANT* main, VARIANT* root, IErrorInfo** error) {
  if (!name || !*name) return E_INVALIDARG;
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  const CreationParameters values(name, main, root);
  const LONG engine = KsToolsDecodeEngineType(values.Text(u"EngineType").Get());
  if (engine == 0) return E_INVALIDARG;
  DWORD earlier = 0;
  if (FAILED(KsToolsGetDefaultEngine(computer, &earlier))) earlier = 0;
  BStr dataStore(name);
  hr = CreateWithEngine(computer, server.Get(), dataStore.Get(), values, engine, error);
  KsToolsSetDefaultEngine(computer, earlier);
  // The data store exists from here on; a setting the server refuses does not undo it.
  if (SUCCEEDED(hr) && (main || root)) {
    KsToolsSetDatastoreInfo(computer, name, main, root, KSTOOLS_TRANSFER_ALL, nullptr);
  }
  return hr;
}

HRESULT KsToolsNewVault(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR section, LONG firstFlag, LONG secondFlag,
                        IErrorInfo** error) {
  if (!dataStore || !*dataStore || !section || !*section) return E_INVALIDARG;
  ComPtr<DKSDataStore> store;
  HRESULT hr = KsToolsOpenDataStore(computer, dataStore, &store, error);
  if (FAILED(hr)) return hr;
  const short flag = firstFlag ? VARIANT_TRUE : VARIANT_FALSE;
  ComPtr<IKSDataStore2> extended;
  if (!secondFlag && SUCCEEDED(store.As(&extended))) {
    hr = extended->CreateSection2(BStr(section).Get(), 0, flag);
    KsToolsCheckError(extended.Get(), IID_IKSDataStore2, hr, error);
  } else {
    hr = store->CreateSection(BStr(section).Get(), flag);
    KsToolsCheckError(store.Get(), IID_DKSDataStore, hr, error);
  }
  if (FAILED(hr)) return hr;
  // A new vault is shown under its own name until an administrator names it otherwise.
  return KsToolsSetVaultDisplayName(computer, dataStore, section, section, error);
}

HRESULT KsToolsGetInstalledDatabaseEngines(LPCWSTR computer, LONG* mask) {
  if (!mask) return E_POINTER;
  *mask = 0;
  ComPtr<DKSServer> server;
  const HRESULT hr = KsToolsConnectToServer(computer, &server);
  if (FAILED(hr)) return hr;
  // The engines are asked for at their newest version; the value the administrator chose is put back after.
  DWORD earlier = 0;
  if (FAILED(KsToolsGetDefaultEngine(computer, &earlier))) earlier = 0;
  if (FAILED(KsToolsSetDefaultEngine(computer, 5))) return hr;
  ComPtr<IDispatch> engine;
  if (SUCCEEDED(server->GetQuarrystoreEngineParameters(&engine))) *mask |= KSTOOLS_INSTALLED_QUARRYSTORE5;
  if (SUCCEEDED(server->GetSQLEngineParameters(&engine))) *mask |= KSTOOLS_INSTALLED_MSSQL5;
  ComPtr<DKSServer2> server2;
  if (SUCCEEDED(server.As(&server2)) && SUCCEEDED(server2->GetOracleEngineParameters(&engine))) {
    *mask |= KSTOOLS_INSTALLED_ORACLE5;
  }
  KsToolsSetDefaultEngine(computer, earlier);
  return hr;
}
