// CKSServer: the root object of the object layer on this computer. It is made only aggregated (by the vault
// server's controlling object, or a test's), names the computer, hands out data stores by address, registers,
// creates and deletes data stores and keeps the defaults for new ones.
//
// Another computer's data store is reached through that computer's vault server; until remote calls exist such
// an address fails with RPC_S_SERVER_UNAVAILABLE wrapped as KSOM_E_CANNOTCONNECTTODATASTORE.
//
// Threads: used on its creator's apartment thread; the server keeps no lock of its own.
#pragma once

#include "CKSObjectCounter.h"

#include <Com/BStr.h>
#include <objsrv/KsomServer.h>

class CLibrary;

class CKSServer final : public CKSObjectCounter, public IKSExtendedServer, public IKSServerInfo2 {
 public:
  // outer: the controlling object (required). One reference on library is held.
  CKSServer(IUnknown* outer, CLibrary* library);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }

  // IKSServer
  HRESULT GetDataStore(BSTR address, IKSDataStore** dataStore) override;
  HRESULT get_ComputerName(BSTR* name) override;
  HRESULT GetInstalledDataStores(VARIANT* names) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT get_ServerTimeGMT(DATE* now) override;
  HRESULT get_SharedFolder(BSTR* folder) override;
  HRESULT put_SharedFolder(BSTR folder) override;
  HRESULT get_SharedFolderUNC(BSTR* path) override;
  HRESULT get_KSFSSharePath(BSTR* path) override;
  HRESULT RestoreDataStore(BSTR folder, IKSProgress* progress) override;
  HRESULT Unused13() override { return E_NOTIMPL; }
  HRESULT DeleteDataStore(BSTR name) override;
  HRESULT GetDataStoreParameters(BSTR name, IUnknown** parameters) override;
  HRESULT CreateDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR tracePath) override;
  HRESULT CreateSQLDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath, BSTR tracePath,
                             BSTR serverName) override;
  HRESULT get_DefaultDataPath(BSTR* path) override;
  HRESULT put_DefaultDataPath(BSTR path) override;
  HRESULT get_DefaultRegisterBehaviors(VARIANT* behaviors) override;
  HRESULT put_DefaultRegisterBehaviors(VARIANT behaviors) override;
  HRESULT get_DomainName(BSTR* name) override;
  HRESULT get_DefaultDataStore(BSTR* name) override;
  HRESULT put_DefaultDataStore(BSTR name) override;
  HRESULT GetQuarrystoreEngineParameters(IUnknown** parameters) override;
  HRESULT GetSQLEngineParameters(IUnknown** parameters) override;

  // IKSExtendedServer
  HRESULT RegisterRemoteDataStore(IUnknown* dataStore) override;
  HRESULT get_IsAggregated(LONG* aggregated) override;
  HRESULT SetStatisticsCounter(LONG* counter) override;
  HRESULT GetFullTextCatalogName(LONG create, BSTR name, BSTR* catalog) override;
  HRESULT GetFullTextServiceSettings(BSTR name, LONG* useWindowsSearch, BSTR* machine, BSTR* userName,
                                     BSTR* userDomain, BSTR* password) override;

  // IKSServerInfo2
  HRESULT GetConnectedUsers(VARIANT* users) override;
  HRESULT get_ServerVersion(LONG* version) override;
  HRESULT get_ServerBuild(LONG* build) override;
  HRESULT GetUserCPUTime(BSTR account, double* milliseconds) override;
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT GetEngineStatistics(LONG engineType, VARIANT* statistics) override;

 protected:
  ~CKSServer() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT OpenLocalDataStore(BSTR name, IKSDataStore** dataStore);
  HRESULT OpenRemoteDataStore(const std::u16string& computer, IKSDataStore** dataStore);
  HRESULT MapOpenFailure(HRESULT hr, BSTR address);
  HRESULT CreateDataStoreDatabase(const std::u16string& name);
  HRESULT NotBuilt();

  CLibrary* library_;  // one reference
  BStr lastRegisteredName_;
};

// The factory's constructor of the server (the weak hook of CClassFactory).
HRESULT KsNewServerObject(IUnknown* outer, CLibrary* library, CKSBase** object);
