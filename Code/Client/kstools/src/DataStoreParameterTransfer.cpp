#include "DataStoreParameterTransfer.h"

#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>

namespace {

VARIANT_BOOL ToFlag(LONG value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

DataStoreParameterTransfer::DataStoreParameterTransfer(DKSServer* server, LPCWSTR dataStore, bool write,
                                                       VARIANT* main, VARIANT* root, LONG mask, IErrorInfo** error)
    : server_(server), dataStore_(dataStore), write_(write), main_(main), root_(root), mask_(mask), error_(error) {}

HRESULT DataStoreParameterTransfer::Checked(IUnknown* face, REFIID iid, HRESULT hr) {
  KsToolsCheckError(face, iid, hr, error_);
  return hr;
}

HRESULT DataStoreParameterTransfer::Written(IUnknown* face, REFIID iid, HRESULT hr) {
  if (FAILED(hr) && SUCCEEDED(writeFailure_)) writeFailure_ = hr;
  return Checked(face, iid, hr);
}

bool DataStoreParameterTransfer::Present(const char16_t* name) const {
  return KsToolsGetNamedServiceParameter(main_, name, nullptr, nullptr, nullptr) == 0;
}

LONG DataStoreParameterTransfer::IntegerOf(const char16_t* name, LONG absent) const {
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(main_, name, &type, &value, nullptr) != 0) return absent;
  return type == KSTOOLS_PARAMETER_INTEGER ? *static_cast<LONG*>(value) : absent;
}

BSTR DataStoreParameterTransfer::TextOf(const char16_t* name) const {
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(main_, name, &type, &value, nullptr) != 0) return nullptr;
  return type == KSTOOLS_PARAMETER_STRING || type == KSTOOLS_PARAMETER_STRING2 ? static_cast<BSTR>(value) : nullptr;
}

template <class Face>
HRESULT DataStoreParameterTransfer::Number(Face* face, const char16_t* name, HRESULT (Face::*get)(LONG*),
                                           HRESULT (Face::*put)(LONG)) {
  const IID& iid = CvIidOf<Face>();
  if (write_) {
    if (!put || !Present(name)) return S_OK;
    return Written(face, iid, (face->*put)(IntegerOf(name, 0)));
  }
  LONG value = 0;
  const HRESULT hr = Checked(face, iid, (face->*get)(&value));
  if (SUCCEEDED(hr)) KsToolsSetServiceParameter(main_, name, KSTOOLS_PARAMETER_INTEGER, &value);
  return hr;
}

template <class Face>
HRESULT DataStoreParameterTransfer::Flag(Face* face, const char16_t* name, HRESULT (Face::*get)(VARIANT_BOOL*),
                                         HRESULT (Face::*put)(VARIANT_BOOL)) {
  const IID& iid = CvIidOf<Face>();
  if (write_) {
    if (!put || !Present(name)) return S_OK;
    return Written(face, iid, (face->*put)(ToFlag(IntegerOf(name, 0))));
  }
  VARIANT_BOOL value = VARIANT_FALSE;
  const HRESULT hr = Checked(face, iid, (face->*get)(&value));
  const LONG number = value ? 1 : 0;
  if (SUCCEEDED(hr)) KsToolsSetServiceParameter(main_, name, KSTOOLS_PARAMETER_INTEGER, &number);
  return hr;
}

template <class Face>
HRESULT DataStoreParameterTransfer::Text(Face* face, const char16_t* name, HRESULT (Face::*get)(BSTR*),
                                         HRESULT (Face::*put)(BSTR), bool substitute, VARIANT* array) {
  const IID& iid = CvIidOf<Face>();
  if (write_) {
    if (!put || !Present(name)) return S_OK;
    BStr value;
    value.Attach(substitute ? KsSubstituteDataStoreName(dataStore_.Get(), TextOf(name))
                            : SysAllocString(TextOf(name)));
    return Written(face, iid, (face->*put)(value.Get()));
  }
  BStr value;
  const HRESULT hr = Checked(face, iid, (face->*get)(&value));
  if (SUCCEEDED(hr)) KsToolsSetServiceParameter(array ? array : main_, name, KSTOOLS_PARAMETER_STRING, value.Get());
  return hr;
}

template <class Face>
void DataStoreParameterTransfer::ReadEnginePlaces(Face* group, const char16_t* keyName,
                                                  HRESULT (Face::*getKey)(BSTR*)) {
  if (write_) return;
  Text<Face>(group, keyName, getKey, nullptr, false);
  Text<Face>(group, u"IndexPath", &Face::get_IndexPath, nullptr, false);
  Text<Face>(group, u"LogPath", &Face::get_LogPath, nullptr, false);
}

HRESULT DataStoreParameterTransfer::OpenFaces() {
  ComPtr<IDispatch> parameters;
  HRESULT hr = Checked(server_, IID_DKSServer, server_->GetDataStoreParameters(dataStore_.Get(), &parameters));
  if (FAILED(hr)) return hr;
  if (!parameters) return E_UNEXPECTED;
  hr = parameters.As(&general_);
  if (FAILED(hr)) return Checked(parameters.Get(), IID_IDispatch, hr);
  parameters.As(&cache_);
  parameters.As(&fullText_);
  parameters.As(&extended_);
  return S_OK;
}

HRESULT DataStoreParameterTransfer::TransferBackupLocation(BSTR* location) {
  IKSGenericParameters* general = general_.Get();
  if (!write_) return Checked(general, IID_IKSGenericParameters, general->get_BackupLocation(location));
  BStr substituted;
  substituted.Attach(KsSubstituteDataStoreName(dataStore_.Get(), *location));
  return Written(general, IID_IKSGenericParameters, general->put_BackupLocation(substituted.Get()));
}

HRESULT DataStoreParameterTransfer::TransferGeneral() {
  using G = IKSGenericParameters;
  G* general = general_.Get();
  if (write_) {
    HRESULT last = S_OK;
    if (Present(u"TraceOn")) last = Flag<G>(general, u"TraceOn", &G::get_TraceOn, &G::put_TraceOn);
    if (Present(u"Tracename")) last = Text<G>(general, u"Tracename", &G::get_TraceName, &G::put_TraceName, true);
    if (Present(u"BackupLocation")) {
      last = Text<G>(general, u"BackupLocation", &G::get_BackupLocation, &G::put_BackupLocation, true);
    }
    return last;
  }
  Flag<G>(general, u"TraceOn", &G::get_TraceOn, nullptr);
  Text<G>(general, u"Tracename", &G::get_TraceName, nullptr, false);
  Text<G>(general, u"BackupLocation", &G::get_BackupLocation, nullptr, false);
  Text<G>(general, u"Datastorename", &G::get_DataStoreName, nullptr, false);
  Text<G>(general, u"EngineType", &G::get_EngineName, nullptr, false);
  Text<G>(general, u"DataPath", &G::get_DataPath, nullptr, false);
  return S_OK;
}

void DataStoreParameterTransfer::TransferCache() {
  using C = IKSGenericParameters2;
  if (!cache_) return;
  Number<C>(cache_.Get(), u"MaximumCacheSize", &C::get_MaximumCacheSize, &C::put_MaximumCacheSize);
  Number<C>(cache_.Get(), u"RelativeCacheSize", &C::get_RelativeCacheSize, &C::put_RelativeCacheSize);
  Number<C>(cache_.Get(), u"DetachRetention", &C::get_DetachRetention, &C::put_DetachRetention);
}

void DataStoreParameterTransfer::TransferExtendedMemory() {
  using E = IKSGenericParameters4;
  if (!extended_) return;
  Number<E>(extended_.Get(), u"ExtendedMemory_EnableCache", &E::get_ExtendedMemory_EnableCache,
            &E::put_ExtendedMemory_EnableCache);
  Number<E>(extended_.Get(), u"ExtendedMemory_Blocks", &E::get_ExtendedMemory_Blocks, &E::put_ExtendedMemory_Blocks);
  Number<E>(extended_.Get(), u"ExtendedMemory_BlockSize", &E::get_ExtendedMemory_BlockSize,
            &E::put_ExtendedMemory_BlockSize);
  if (mask_ & KSTOOLS_TRANSFER_FULLTEXT) TransferFullText();
}

void DataStoreParameterTransfer::TransferFullText() {
  using F = IKSGenericParameters3;
  using E = IKSGenericParameters4;
  if (!write_) {
    if (fullText_) Flag<F>(fullText_.Get(), u"EnableFullTextSearch", &F::get_EnableFullTextSearch, nullptr);
    Flag<E>(extended_.Get(), u"UseWindowsSearch", &E::get_UseWindowsSearch, nullptr);
    return;
  }
  if (!Present(u"EnableFullTextSearch") || !fullText_) return;
  // Full-text indexing is switched by the server, on its full-text face: the in-process one, else the automation
  // face that crosses processes. A server with neither has not written the switch.
  ComPtr<IKSServer7> local;
  ComPtr<DKSServer8> remote;
  if (FAILED(ComPtr<DKSServer>(server_).As(&local)) && FAILED(ComPtr<DKSServer>(server_).As(&remote))) {
    Written(server_, IID_DKSServer, E_NOINTERFACE);
    return;
  }
  const auto switchTo = [&](VARIANT_BOOL on) {
    if (local) {
      Written(local.Get(), IID_IKSServer7, local->SetFullTextEnabled(dataStore_.Get(), on));
    } else {
      Written(remote.Get(), IID_DKSServer8, remote->SetFullTextEnabled(dataStore_.Get(), on));
    }
  };
  const LONG wanted = IntegerOf(u"EnableFullTextSearch", 0);
  VARIANT_BOOL current = VARIANT_FALSE, currentSearch = VARIANT_FALSE;
  Checked(fullText_.Get(), IID_IKSGenericParameters3, fullText_->get_EnableFullTextSearch(&current));
  if ((wanted != 0) == (current != 0) || wanted == 0) switchTo(VARIANT_FALSE);
  if (FAILED(writeFailure_) || wanted == 0) return;
  const LONG wantedSearch = IntegerOf(u"UseWindowsSearch", 0);
  Checked(extended_.Get(), IID_IKSGenericParameters4, extended_->get_UseWindowsSearch(&currentSearch));
  if ((wantedSearch != 0) != (currentSearch != 0)) {
    Written(extended_.Get(), IID_IKSGenericParameters4, extended_->put_UseWindowsSearch(ToFlag(wantedSearch)));
  }
  switchTo(VARIANT_TRUE);
}

template <class Face>
void DataStoreParameterTransfer::WriteAudit(Face* auditing, REFIID iid) {
  if ((mask_ & KSTOOLS_TRANSFER_AUDIT) && Present(u"EnableAudit")) {
    Written(auditing, iid,
            auditing->SetAudit(dataStore_.Get(), ToFlag(IntegerOf(u"EnableAudit", 0)), TextOf(u"AuditConnectionString"),
                               nullptr));
  }
  BSTR notifications = TextOf(u"NotificationsConnectionString");
  if ((mask_ & KSTOOLS_TRANSFER_NOTIFICATIONS) && notifications) {
    Written(auditing, iid, auditing->SetNotificationsConnectionString(dataStore_.Get(), notifications));
  }
}

void DataStoreParameterTransfer::TransferAudit() {
  using E = IKSGenericParameters4;
  if (!extended_) return;
  E* audit = extended_.Get();
  if (!write_) {
    if (mask_ & KSTOOLS_TRANSFER_AUDIT) {
      Flag<E>(audit, u"EnableAudit", &E::get_EnableAudit, nullptr);
      Text<E>(audit, u"AuditConnectionString", &E::get_AuditConnectionString, nullptr, false);
    }
    if (mask_ & KSTOOLS_TRANSFER_NOTIFICATIONS) {
      Text<E>(audit, u"NotificationsConnectionString", &E::get_NotificationsConnectionString, nullptr, false);
    }
  } else if (mask_ & (KSTOOLS_TRANSFER_AUDIT | KSTOOLS_TRANSFER_NOTIFICATIONS)) {
    // The audit trail and the notification connection are set by the server, on its audit face: the in-process
    // one, else the automation face that crosses processes. A server with neither has not written them.
    ComPtr<IKSServer9> local;
    ComPtr<DKSServer7> remote;
    if (SUCCEEDED(ComPtr<DKSServer>(server_).As(&local))) {
      WriteAudit(local.Get(), IID_IKSServer9);
    } else if (SUCCEEDED(ComPtr<DKSServer>(server_).As(&remote))) {
      WriteAudit(remote.Get(), IID_DKSServer7);
    } else {
      Written(server_, IID_DKSServer, E_NOINTERFACE);
    }
  }
  Flag<E>(audit, u"Quarrycache", &E::get_Quarrycache, &E::put_Quarrycache);
}

HRESULT DataStoreParameterTransfer::TransferQuarrystore() {
  using Q = IKSQuarrystoreParameters;
  ComPtr<Q> group = general_.As<Q>();
  if (!group) return S_OK;
  Number<Q>(group.Get(), u"MaximumCacheSize", &Q::get_MaximumCacheSize, &Q::put_MaximumCacheSize);
  Number<Q>(group.Get(), u"DetachRetention", &Q::get_DetachRetention, &Q::put_DetachRetention);
  Number<Q>(group.Get(), u"MaximumLogSize", &Q::get_MaximumLogSize, &Q::put_MaximumLogSize);
  Number<Q>(group.Get(), u"MinimumSnapshotInterval", &Q::get_MinimumSnapshotInterval,
            &Q::put_MinimumSnapshotInterval);
  return S_OK;
}

HRESULT DataStoreParameterTransfer::SqlEngineParameters(ComPtr<IKSMSSQLEngineParameters>& engine) {
  ComPtr<IDispatch> object;
  HRESULT hr = Checked(server_, IID_DKSServer, server_->GetSQLEngineParameters(&object));
  if (SUCCEEDED(hr)) hr = object ? object.As(&engine) : E_UNEXPECTED;
  return hr;
}

HRESULT DataStoreParameterTransfer::ChangeEnginePassword(IDispatch* engine, REFIID iid, BSTR key) {
  if (!Present(u"Password")) return S_OK;
  BSTR old = TextOf(u"OldPassword");
  BSTR wanted = TextOf(u"Password");
  BStr empty(u"");
  auto* sql = static_cast<IKSMSSQLEngineParameters*>(engine);
  auto* oracle = static_cast<IKSOracleEngineParameters*>(engine);
  const bool isSql = iid == IID_IKSMSSQLEngineParameters;
  const HRESULT hr = isSql ? sql->ChangePassword(key, old ? old : empty.Get(), wanted ? wanted : empty.Get())
                           : oracle->ChangePassword(key, old ? old : empty.Get(), wanted ? wanted : empty.Get());
  return Written(engine, iid, hr);
}

// The service account kept by the engine parameter object under key: written (substituted) when the array holds
// it, then the password; or read.
HRESULT DataStoreParameterTransfer::TransferAccount(IDispatch* engine, REFIID iid, BSTR key) {
  const bool isSql = iid == IID_IKSMSSQLEngineParameters;
  auto* sql = static_cast<IKSMSSQLEngineParameters*>(engine);
  auto* oracle = static_cast<IKSOracleEngineParameters*>(engine);
  if (!write_) {
    BStr account;
    const HRESULT hr = Checked(engine, iid, isSql ? sql->get_AccountName(key, &account)
                                                  : oracle->get_AccountName(key, &account));
    if (SUCCEEDED(hr)) KsToolsSetServiceParameter(main_, u"AccountName", KSTOOLS_PARAMETER_STRING, account.Get());
    return hr;
  }
  if (Present(u"AccountName")) {
    BStr account;
    account.Attach(KsSubstituteDataStoreName(dataStore_.Get(), TextOf(u"AccountName")));
    const HRESULT hr = Written(engine, iid, isSql ? sql->put_AccountName(key, account.Get())
                                                  : oracle->put_AccountName(key, account.Get()));
    if (FAILED(hr)) return hr;
  }
  return ChangeEnginePassword(engine, iid, key);
}

HRESULT DataStoreParameterTransfer::TransferSqlServer() {
  using S = IKSMSSQLIIParameters;
  ComPtr<S> group = general_.As<S>();
  if (!group) return TransferSqlServerFirstForm();
  ReadEnginePlaces<S>(group.Get(), u"Servername", &S::get_Servername);
  ComPtr<IKSMSSQLEngineParameters> engine;
  HRESULT hr = SqlEngineParameters(engine);
  if (FAILED(hr)) return hr;
  BStr key;
  if (FAILED(hr = Checked(group.Get(), IID_IKSMSSQLIIParameters, group->get_Servername(&key)))) return hr;
  ComPtr<IKSMSSQLEngineParameters2> windows = engine.As<IKSMSSQLEngineParameters2>();
  bool windowsAuthentication = false;
  if (windows) {
    const LONG one = 1;
    KsToolsSetServiceParameter(main_, u"CanUseWindowsAuthentication", KSTOOLS_PARAMETER_INTEGER, &one);
    if (write_) {
      windowsAuthentication = IntegerOf(u"WindowsAuthentication", 0) != 0;
    } else {
      VARIANT_BOOL on = VARIANT_FALSE;
      Checked(windows.Get(), IID_IKSMSSQLEngineParameters2, windows->get_WindowsAuthenticationMode(key.Get(), &on));
      windowsAuthentication = on != VARIANT_FALSE;
      const LONG flag = windowsAuthentication ? 1 : 0;
      KsToolsSetServiceParameter(main_, u"WindowsAuthentication", KSTOOLS_PARAMETER_INTEGER, &flag);
    }
  }
  if (windowsAuthentication) {
    if (write_ && TextOf(u"AccountName") && TextOf(u"Password")) {
      hr = Written(windows.Get(), IID_IKSMSSQLEngineParameters2,
                   windows->SetWindowsAccount(key.Get(), TextOf(u"AccountName"), TextOf(u"Password")));
    } else if (!write_) {
      BStr account;
      hr = Checked(windows.Get(), IID_IKSMSSQLEngineParameters2, windows->get_WindowsAccount(key.Get(), &account));
      if (SUCCEEDED(hr)) KsToolsSetServiceParameter(main_, u"AccountName", KSTOOLS_PARAMETER_STRING, account.Get());
    }
  } else {
    hr = TransferAccount(engine.Get(), IID_IKSMSSQLEngineParameters, key.Get());
  }
  Number<S>(group.Get(), u"DetachRetention", &S::get_DetachRetention, &S::put_DetachRetention);
  Number<S>(group.Get(), u"MaximumCacheSize", &S::get_MaximumCacheSize, &S::put_MaximumCacheSize);
  return hr;
}

HRESULT DataStoreParameterTransfer::TransferSqlServerFirstForm() {
  using S = IKSMSSQLParameters;
  ComPtr<S> group = general_.As<S>();
  if (!group) return S_OK;
  ReadEnginePlaces<S>(group.Get(), u"Servername", &S::get_Servername);
  ComPtr<IKSMSSQLEngineParameters> engine;
  HRESULT hr = SqlEngineParameters(engine);
  if (FAILED(hr)) return hr;
  BStr key;
  if (FAILED(hr = Checked(group.Get(), IID_IKSMSSQLParameters, group->get_Servername(&key)))) return hr;
  hr = TransferAccount(engine.Get(), IID_IKSMSSQLEngineParameters, key.Get());
  if (FAILED(hr)) return hr;
  Number<S>(group.Get(), u"TempTableTreshold", &S::get_TempTableTreshold, &S::put_TempTableTreshold);
  Number<S>(group.Get(), u"AttributesCacheSize", &S::get_AttributesCacheSize, &S::put_AttributesCacheSize);
  Number<S>(group.Get(), u"LinksCacheSize", &S::get_LinksCacheSize, &S::put_LinksCacheSize);
  return S_OK;
}

HRESULT DataStoreParameterTransfer::TransferOracle() {
  using O = IKSOracleParameters2;
  ComPtr<O> group = general_.As<O>();
  if (!group) return S_OK;
  ReadEnginePlaces<O>(group.Get(), u"InstanceName", &O::get_InstanceName);
  ComPtr<DKSServer2> server2;
  HRESULT hr = ComPtr<DKSServer>(server_).As(&server2);
  ComPtr<IDispatch> object;
  if (SUCCEEDED(hr)) hr = Checked(server2.Get(), IID_DKSServer2, server2->GetOracleEngineParameters(&object));
  ComPtr<IKSOracleEngineParameters> engine;
  if (SUCCEEDED(hr)) hr = object ? object.As(&engine) : E_UNEXPECTED;
  BStr key;
  if (SUCCEEDED(hr)) hr = Checked(group.Get(), IID_IKSOracleParameters2, group->get_InstanceName(&key));
  if (SUCCEEDED(hr)) hr = TransferAccount(engine.Get(), IID_IKSOracleEngineParameters, key.Get());
  if (FAILED(hr)) return hr;
  Number<O>(group.Get(), u"DetachRetention", &O::get_DetachRetention, &O::put_DetachRetention);
  Number<O>(group.Get(), u"MaximumCacheSize", &O::get_MaximumCacheSize, &O::put_MaximumCacheSize);
  if (!write_) Flag<O>(group.Get(), u"IsLocal", &O::get_IsLocal, nullptr);
  return S_OK;
}

HRESULT DataStoreParameterTransfer::Run(BSTR* backupLocation) {
  HRESULT hr = OpenFaces();
  if (FAILED(hr)) return hr;
  if (backupLocation && FAILED(hr = TransferBackupLocation(backupLocation))) return hr;
  if (main_ && FAILED(hr = TransferGeneral())) return hr;
  if (root_ && !write_) {
    using G = IKSGenericParameters;
    Text<G>(general_.Get(), u"RootPath", &G::get_RootPath, nullptr, false, root_);
  }
  if (!main_) return FAILED(writeFailure_) ? writeFailure_ : S_OK;
  TransferCache();
  TransferExtendedMemory();
  TransferAudit();
  if (SUCCEEDED(writeFailure_)) {
    hr = TransferQuarrystore();
    if (SUCCEEDED(hr)) hr = TransferSqlServer();
    if (SUCCEEDED(hr)) hr = TransferOracle();
  }
  if (FAILED(hr)) return hr;
  return FAILED(writeFailure_) ? writeFailure_ : S_OK;
}
