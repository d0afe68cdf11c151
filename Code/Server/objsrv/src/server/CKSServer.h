// CKSServer: the root object of the object layer on this computer. It is made only aggregated (by the vault
// server's controlling object, or a test's), names the computer, hands out data stores by address, registers,
// creates and deletes data stores and keeps the defaults for new ones.
//
// Another computer's data store is reached through that computer's vault server; until remote calls exist such
// an address fails with RPC_S_SERVER_UNAVAILABLE wrapped as KSOM_E_CANNOTCONNECTTODATASTORE.
//
// Threads: used on its creator's apartment thread; the server keeps no lock of its own.
#pragma once

#include <Com/ComPtr.h>

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/BStr.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <string>
#include <vector>

class CLibrary;
class KsRepairMemory;
class KsVaultStatus;
struct IKSDataServerMaintenance;

class CKSServer final : public CKSObjectCounter,
                        public IKSExtendedServer,
                        public IKSServer17,
                        public DKSServer11,
                        public IKSServerInfo2,
                        public IKSQuarrystoreLibraryInfoSink {
 public:
  // outer: the controlling object (required). One reference on library is held.
  CKSServer(IUnknown* outer, CLibrary* library);

  KS_FORWARD_TO_CKSBASE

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

  // IKSServer2
  HRESULT CreateOracleDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR ignored1, BSTR ignored2, BSTR tracePath, BSTR instanceName, VARIANT_BOOL isLocal) override;
  HRESULT GetOracleEngineParameters(IUnknown** parameters) override;
  // IKSServer3
  HRESULT Unused29() override;
  HRESULT Unused30() override;
  HRESULT Unused31() override;
  // IKSServer4
  HRESULT put_BatchCallThreshold(LONG threshold) override;
  HRESULT get_BatchCallThreshold(LONG* threshold) override;
  HRESULT RepairDatabaseDefault(BSTR name, IKSProgress* progress) override;
  // IKSServer5
  HRESULT get_TaskServerMachine(BSTR* machine) override;
  HRESULT put_TaskServerMachine(BSTR machine) override;
  HRESULT GetDataStoreStates(VARIANT* states) override;
  HRESULT Unused38() override;
  // IKSServer6
  HRESULT GetFullTextEnabled(BSTR name, VARIANT_BOOL* enabled) override;
  HRESULT SetFullTextEnabled(BSTR name, VARIANT_BOOL enable) override;
  HRESULT RestoreDataStoreEx(BSTR folder, BSTR* name, IKSProgress* progress) override;
  // IKSServer7
  HRESULT GetLastFullTextFilter(BSTR name, DATE* date) override;
  HRESULT SetLastFullTextFilter(BSTR name, DATE date) override;
  HRESULT RepairDatabase(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild, IKSProgress* progress) override;
  HRESULT CreateSQLDataStore2(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath, BSTR tracePath, BSTR serverName, BSTR localDataPath) override;
  // IKSServer8
  HRESULT CreateUserDatabaseObject(IUnknown** object) override;
  HRESULT put_UserDatabaseNamingOptions(LONG options) override;
  HRESULT get_UserDatabaseNamingOptions(LONG* options) override;
  HRESULT put_UserDatabaseConnection(LONG options, BSTR connection) override;
  HRESULT get_UserDatabaseConnection(LONG* options, BSTR* connection) override;
  HRESULT put_UserDatabaseCredentials(BSTR userId, BSTR password) override;
  HRESULT get_UserDatabaseCredentials(BSTR* userId, BSTR* password) override;
  // IKSServer9
  HRESULT GetAuditEnabled(BSTR name, VARIANT_BOOL* enabled) override;
  HRESULT GetAuditConnectionString(BSTR name, BSTR* connection) override;
  HRESULT GetAuditTableName(BSTR name, BSTR* table) override;
  HRESULT SetAudit(BSTR name, VARIANT_BOOL enable, BSTR connection, BSTR table) override;
  HRESULT GetNotificationsConnectionString(BSTR name, BSTR* connection) override;
  HRESULT SetNotificationsConnectionString(BSTR name, BSTR connection) override;
  HRESULT get_QuarrycacheAvailable(VARIANT_BOOL* available) override;
  // IKSServer10
  HRESULT get_MailServerParameters(BSTR* parameters) override;
  HRESULT put_MailServerParameters(BSTR parameters) override;
  // IKSServer11, also DKSServer11's
  HRESULT CheckAccountName(BSTR account, VARIANT_BOOL* valid) override;
  // IKSServer12, also DKSServer9's
  HRESULT CreateSQLDataStore3(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath, BSTR tracePath, BSTR serverName, BSTR localDataPath, VARIANT_BOOL databaseExists) override;
  // IKSServer13
  HRESULT get_EnterpriseServerAddress(BSTR* address) override;
  HRESULT put_EnterpriseServerAddress(BSTR address) override;
  HRESULT get_UseEnterpriseServicesForUserManagement(VARIANT_BOOL* use) override;
  HRESULT put_UseEnterpriseServicesForUserManagement(VARIANT_BOOL use) override;
  // IKSServer14
  HRESULT GetSolluxAddressConfiguration(BSTR* address) override;
  HRESULT put_SolluxServerAddress(BSTR address) override;
  HRESULT get_UseEnterpriseServicesForAudit(VARIANT_BOOL* use) override;
  HRESULT put_UseEnterpriseServicesForAudit(VARIANT_BOOL use) override;
  // IKSServer15
  HRESULT get_HideVaultIfUserHasNoAccess(VARIANT_BOOL* hide) override;
  HRESULT put_HideVaultIfUserHasNoAccess(VARIANT_BOOL hide) override;
  HRESULT RepairDatabaseEx(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild, IKSProgress* progress, VARIANT* result) override;
  // IKSServer16
  HRESULT TouchUserGroupCache() override;
  // IKSServer17
  HRESULT SetAccessTestAccount(BSTR account, BSTR password) override;
  HRESULT GetDataStoreMailServerParameters(BSTR name, BSTR* parameters) override;
  HRESULT SetDataStoreMailServerParameters(BSTR name, BSTR parameters) override;
  // DKSServer6 (its other properties are the in-process faces' own)
  HRESULT get_ServerMailParameters(BSTR* parameters) override;
  HRESULT put_ServerMailParameters(BSTR parameters) override;
  // DKSServer9
  HRESULT get_SolluxServerAddress(BSTR* address) override;
  // DKSServer4
  HRESULT UnlockAllDocuments(BSTR name, BSTR section, BSTR user, VARIANT_BOOL countOnly, IKSProgress* progress,
                             LONG* count) override;
  HRESULT CountDocumentsToCleanup(BSTR name, LONG* count) override;
  HRESULT CleanupDocuments(BSTR name, LONG maximum, LONG* count) override;
  // DKSServer5: GetDataStoreStates for an administrator of the server, each row described further.
  HRESULT ListDataStoreStates(VARIANT* states) override;
  // DKSServer10: the user database of CreateUserDatabaseObject.
  HRESULT CreateUserDatabase(IUnknown** database) override;

  // DKSServer to DKSServer4: the operations whose arguments differ from IKSServer's (the others, the repairs of
  // DKSServer3 among them, are shared).
  // Object results are the objects' automation faces.
  HRESULT GetDataStore(BSTR address, IDispatch** dataStore) override;
  HRESULT GetDataStoreParameters(BSTR name, IDispatch** parameters) override;
  HRESULT GetQuarrystoreEngineParameters(IDispatch** parameters) override;
  HRESULT GetSQLEngineParameters(IDispatch** parameters) override;
  HRESULT GetOracleEngineParameters(IDispatch** parameters) override;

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

  // IKSQuarrystoreLibraryInfoSink: the engine's reports of the libraries it loads for data stores, kept in the
  // process-wide library list. The sink shares the server's identity and count.
  HRESULT LibraryLoaded(BSTR keyPath, LONG engineType, BSTR libraryName) override;
  HRESULT LibraryUnloaded(BSTR keyPath, BSTR libraryName) override;

 protected:
  ~CKSServer() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT OpenLocalDataStore(BSTR name, IKSDataStore** dataStore);
  HRESULT OpenRemoteDataStore(const std::u16string& computer, IKSDataStore** dataStore);
  HRESULT MapOpenFailure(HRESULT hr, BSTR address);
  HRESULT CreateDataStoreDatabase(const std::u16string& name);
  // A new data store's folder for recovery work: "recovery" in its own folder (KsRecoveryLogFolder.h).
  void GiveRecoveryLogFolder(const std::u16string& name, const std::u16string& dataFolder,
                             const std::u16string& streamRoot);
  // Data store states, full-text service settings
  HRESULT GetDataStoreState(const std::u16string& name, LONG* state, LONG* flags,
                            IKSDataStore** opened = nullptr);
  // The rows of GetDataStoreStates; described adds each data store's engine, full-text switch and sections.
  HRESULT ListDataStoreRows(VARIANT* rows, bool described);
  // Columns 3 to 5 of a described row from the data store opened (null when it could not be).
  HRESULT PutDataStoreDescription(SAFEARRAY* rows, LONG row, const std::u16string& name, IKSDataStore* opened);
  HRESULT CheckManagerCaller();
  // A section of the data store name for the server's own work: the vault section (null or empty: the default
  // vault), not switched to a user's context.
  HRESULT OpenDataStoreSection(BSTR name, BSTR section, ComPtr<IKSSection>& opened);
  // Full-text catalog switch
  HRESULT ForgetIndexRoot(BSTR name, const BStr& formerRoot);
  HRESULT RecordFullTextSwitch(BSTR name, VARIANT_BOOL enable);
  // Check and repair
  HRESULT RepairDataStore(BSTR name, LONG options, VARIANT_BOOL checkOnly, VARIANT_BOOL skipRebuild,
                          IKSProgress* progress, VARIANT* result = nullptr);
  HRESULT CaptureVaultStatus(BSTR name, KsVaultStatus& status);
  HRESULT HandBackVaultStatus(BSTR name, const KsVaultStatus& before, VARIANT* result);
  HRESULT CheckDataStoreDatabase(const std::u16string& name, LONG options, VARIANT_BOOL checkOnly,
                                 bool rebuildFollows, IKSProgress* progress);
  HRESULT RaiseCheckFindings();
  // What the object layer finds in the vault's folder tree beside the engine's findings.
  struct VaultFolderFindings {
    LONG rootFolders = 0;                    // the vault's root folders (one in a sound vault)
    LONG takenNames = 0;                     // children named as an earlier child of their folder (a check's)
    std::vector<std::u16string> namePaths;  // the paths of those names, each once
    bool Any() const { return rootFolders > 1 || takenNames > 0; }
  };
  HRESULT CheckVaultFolders(BSTR name, bool mend, VaultFolderFindings* found);
  HRESULT RaiseVaultFolderFindings(HRESULT checked, const VaultFolderFindings& found);
  void ExplainDataStoreInUse(bool repair);
  HRESULT NotRegistered(BSTR name);
  HRESULT MaintenanceServer(const std::u16string& name, IKSDataServerMaintenance** out);
  HRESULT RenameDataStoreDatabase(const std::u16string& name, const std::u16string& database, bool take,
                                  const std::u16string& other);
  void RenameBack(const std::u16string& name, const std::u16string& database);
  HRESULT FreeTwinName(const std::u16string& name, std::u16string& twin);
  HRESULT CreateRepairTwin(const std::u16string& name, IKSGenericParameters4* parameters, std::u16string& twin,
                           std::u16string& twinStreams);
  HRESULT RebuildDataStore(const std::u16string& name, IKSGenericParameters4* parameters, KsRepairMemory& memory,
                           IKSProgress* progress);
  HRESULT SwapInRepairedDataStore(const std::u16string& twin, const std::u16string& name, IKSProgress* progress);
  void ReportRepairEvent(const std::u16string& name, bool started, HRESULT result);
  // Restore
  HRESULT RestoreDatabase(const std::u16string& name, BSTR folder, IKSProgress* progress);
  HRESULT RestoreClosedDatabase(const std::u16string& name, BSTR folder, IKSProgress* progress);
  HRESULT RestoreFullText(const std::u16string& name);
  HRESULT DispatchFace(HRESULT hr, IUnknown* object, IDispatch** out);
  // The settings (CKSServerSettings.cpp).
  HRESULT DataStoreParameters(BSTR name, IKSGenericParameters4** parameters);
  HRESULT GetServerFlag(const OLECHAR* value, VARIANT_BOOL* on);
  HRESULT PutServerFlag(const OLECHAR* value, VARIANT_BOOL on);
  // protect: the text is stored with the machine's data protection (a secret).
  HRESULT PutServerText(const OLECHAR* value, BSTR text, bool protect = false);
  HRESULT CanUserSeeDataStore(IKSDataStore* dataStore, bool* visible);
  HRESULT CheckVaultAccess(IKSDataStore* dataStore, bool* visible);
  void ForgetAccessTestAccount();
  // Data stores on a database server (CKSServerSqlDataStores.cpp).
  HRESULT CreateSQLDataStoreWorker(BSTR name, BSTR rootPath, BSTR dataPath, BSTR indexPath, BSTR logPath,
                                   BSTR tracePath, BSTR serverName, BSTR localDataPath, VARIANT_BOOL databaseExists);
  HRESULT NewServerKindParameters(int32_t engine, BSTR name, IUnknown** parameters);

  ComPtr<CLibrary> library_;
  BStr lastRegisteredName_;
  // The logon token of the vault access test's account (SetAccessTestAccount; owned, closed with the server),
  // null when the caller is tested. Its password is never kept.
  HANDLE accessTestToken_ = nullptr;
};

// The factory's constructor of the server (the weak hook of CClassFactory).
HRESULT KsNewServerObject(IUnknown* outer, CLibrary* library, CKSBase** object);
