// CKSDataStore: one registered data store (a database of the engine) as the server hands it out: its name and
// address, its 6-byte identifier (made and registered on first use), its engine data server, its state flags
// and its exclusive-open lock (the named mutex "KSOM_DS_EXCLUSIVE_<NAME>", shared by every process).
//
// Lifecycle: made by the server for a name (or the default data store); a data store whose data server cannot
// be made is never handed out. Its constructing thread is entered in the connected-user list under the
// caller's account until the object goes. A data store's backup alerts (state flags 4 and 8) are refreshed from
// its registry key when the object is bound.
//
// The engine transaction (states: none -> open(n) with n nested opens -> none):
//   OpenTransaction: none -> open(1) (begins and starts a transaction, gets the item service and the root item,
//   creating and initialising the root of a new data store), open(n) -> open(n+1). A failing first open aborts
//   and leaves none. CloseTransaction: open(n) -> open(n-1); at 0 the transaction, the item service and the root
//   item are released. Closing never commits: a writing operation commits (or aborts) before it closes, and
//   destruction of an object with an open transaction aborts it.
//
// Threads: used on its creator's apartment thread; the exclusive-open handle is guarded by the module's
// exclusive-open critical section.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"
#include "KsKeptClassObject.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomServer.h>

#include <vector>

class CLibrary;
struct IKSGenericParameters3;
struct KsImportFilter;

class CKSDataStore final : public CKSObjectCounter,
                           public DKSDataStore2,
                           public IKSDataStore4,
                           public IKSExtendedDataStore2 {
 public:
  CKSDataStore(CLibrary* library, IKSExtendedServer* server);

  KS_FORWARD_TO_CKSBASE

  // Binds the object to name (null or empty: the default data store) and makes its opened data server. Fails
  // first with the result of the connected-user entry when that failed.
  HRESULT Initialize(BSTR name);

  // IKSDataStore
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Address(BSTR* address) override;
  HRESULT OpenSection(BSTR, IKSContext*, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** section) override;
  HRESULT OpenSectionAt(BSTR, VARIANT*, IKSContext*, LONG, IKSMetaStore*, LONG, IUnknown*,
                        IKSSection** section) override;
  HRESULT CreateSection(BSTR name, short flags) override;
  HRESULT Reserved1(BSTR) override { return E_NOTIMPL; }
  HRESULT get_Sections(VARIANT* sections) override;
  HRESULT GetDataVersion(REFGUID, LONG* version) override;
  HRESULT SetDataVersion(REFGUID, LONG) override;
  HRESULT PutDataVersion(REFGUID, LONG) override;
  HRESULT get_Server(IUnknown** server) override;
  HRESULT ResetBehaviorRegistration(REFGUID) override;
  HRESULT get_CreationDate(DATE* created) override;
  HRESULT Reserved2() override;
  HRESULT Reserved3() override;
  HRESULT Import(IKSDataStore*, LONG, IKSProgress*) override;
  HRESULT get_SectionCount(LONG* count) override;
  HRESULT PrepareForBackup(IKSProgress*) override;
  HRESULT UpgradeFromVersion20() override;
  // DKSDataStore: the operations whose arguments differ from IKSDataStore's (the others are shared).
  HRESULT OpenSection(BSTR name, IDispatch* context, VARIANT_BOOL switchToUserContext, IDispatch* metaStore,
                      LONG openMode, IUnknown* errorSink, IDispatch** section) override;
  HRESULT OpenSectionAt(BSTR name, VARIANT moment, IDispatch* context, VARIANT_BOOL switchToUserContext,
                        IDispatch* metaStore, LONG openMode, IUnknown* errorSink, IDispatch** section) override;
  HRESULT GetDataVersion(BSTR componentId, LONG* version) override;
  HRESULT SetDataVersion(BSTR componentId, LONG version) override;
  HRESULT PutDataVersion(BSTR componentId, LONG version) override;
  HRESULT get_Server(IDispatch** server) override;
  HRESULT MarkBehaviorNotRegistered(BSTR classId) override;
  HRESULT Import(IDispatch* source, LONG flags, IKSProgress* progress) override;
  HRESULT ImportEx(IDispatch* source, IUnknown* section, IUnknown* selection, LONG flags,
                   IKSProgress* progress) override;
  // DKSDataStore2
  HRESULT PrepareForBackupAt(BSTR location, IKSProgress* progress) override;

  // IKSDataStore2..4
  HRESULT OpenSection2(BSTR, IKSContext*, LONG, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** section) override;
  HRESULT OpenSection3(BSTR, VARIANT*, IKSContext*, LONG, LONG, IKSMetaStore*, LONG, IUnknown*,
                       IKSSection** section) override;
  HRESULT CreateSection2(BSTR name, LONG mode, short flags) override;
  HRESULT GetSectionCount(LONG* count) override;
  HRESULT Upgrade() override;
  HRESULT GetUpgradeStatus(LONG* modelVersion, LONG* dataVersion, LONG* state) override;
  HRESULT get_UpgradeStatus(LONG* state) override;
  HRESULT SetStateFlags(LONG bits) override;
  HRESULT ClearStateFlags(LONG bits) override;
  HRESULT GetStateFlags(LONG* bits) override;
  HRESULT ImportEx(IKSDataStore*, IUnknown*, IUnknown*, LONG, IKSProgress*) override;
  // IKSExtendedDataStore, IKSExtendedDataStore2
  HRESULT CreateObjectId(IKSIdService* idService, const KSSectionNumber* number, GUID* objectId) override;
  HRESULT IsOwnObjectId(REFGUID objectId, LONG* own) override;
  HRESULT OpenSectionByDataStoreId(const KSSectionNumber*, const KSDataStoreId*, VARIANT*, IKSContext*, LONG, LONG,
                                   IKSMetaStore*, LONG, IUnknown*, IKSSection** section) override;
  HRESULT OpenSectionByNumber(const KSSectionNumber*, VARIANT*, IKSContext*, LONG, LONG, IKSMetaStore*, LONG,
                              IUnknown*, IKSSection** section) override;
  HRESULT get_DataStoreId(KSDataStoreId* id) override;
  HRESULT RegisterDataStoreOfSection(IUnknown* section) override;
  HRESULT get_ServerIsAggregated(LONG* aggregated) override;
  HRESULT get_DataServer(IKSDataServer** dataServer) override;
  HRESULT SetItemOption(REFGUID, LONG) override;
  HRESULT GetSectionRoot(BSTR, IKSItem** root) override;
  HRESULT EnterExclusive() override;
  HRESULT LeaveExclusive() override;
  HRESULT get_DefaultSection(BSTR* name) override;

 protected:
  ~CKSDataStore() override;
  void* GetInterface(REFIID iid) override;

 private:
  // KSOM_E_CANNOTCREATEID over this call's cause (from's error, or cause's own message).
  HRESULT RaiseCannotCreateId(HRESULT cause, IUnknown* from);
  HRESULT ComponentId(BSTR text, GUID* id);
  HRESULT SectionFace(HRESULT hr, IKSSection* section, IDispatch** out);
  // The section directory on the root item (the engine transaction open). A missing entry is
  // KSOM_E_CANNOTGETATTRIBUTE with the property name.
  HRESULT FindSectionByName(const OLECHAR* name, KSSectionNumber* number, GUID* rootId);
  HRESULT FindSectionByNumber(const KSSectionNumber& number, GUID* rootId, BStr& name);
  HRESULT ReadDirectoryText(const std::u16string& property, BStr& text, bool* present);
  HRESULT CountSectionLinks(LONG* count);
  HRESULT FirstSectionRootId(GUID* rootId);
  // Makes the directory entries and the link of a new section named name; the transaction commits.
  HRESULT CreateSectionCore(const OLECHAR* name, GUID* rootId, KSSectionNumber* number);
  HRESULT FirstFreeSectionNumber(KSSectionNumber* number);
  HRESULT WriteSectionEntries(const OLECHAR* name, const GUID& rootId, const KSSectionNumber& number);
  HRESULT ResolveSectionToOpen(BSTR name, BStr& useName, KSSectionNumber* number, GUID* rootId, bool* created);
  HRESULT CheckOpenArguments(const VARIANT* moment, LONG switchToUserContext, LONG openMode);
  HRESULT MakeSection(const GUID& rootId, const OLECHAR* name, const KSSectionNumber& number, VARIANT* moment,
                      IKSContext* context, LONG switchToUserContext, IKSMetaStore* metaStore, LONG openMode,
                      IUnknown* errorSink, IKSSection** section);
  HRESULT FindAddressOfDataStoreId(const KSDataStoreId& id, BStr& address);
  HRESULT SectionDisplayName(const GUID& rootId, const BStr& name, VARIANT* display);
  // KSOM_E_SERVERBUSY when another holder has the exclusive-open lock (tested without waiting).
  HRESULT TestExclusive();
  // The engine transaction (see the state notes above). checkVersion: refuse a data version other than the
  // layer's (KSOM_E_MUSTUPGRADEFIRST below it, KSOM_E_INCORRECTDATAVERSION above it or when unreadable).
  HRESULT OpenTransaction(bool checkVersion);
  void CloseTransaction();
  HRESULT EndTransaction(HRESULT result);  // commits on success, aborts on failure; the open count stays
  HRESULT BeginEngineTransaction();
  HRESULT ContinueInNewTransaction();
  HRESULT OpenRootItem();
  HRESULT FindOrCreateRootItem();
  HRESULT AdoptExistingRootItem(bool* adopted);
  HRESULT InitializeNewDataStore();
  HRESULT CheckDataVersion();
  HRESULT ReadComponentVersion(REFGUID component, LONG* version);
  HRESULT WriteComponentVersion(REFGUID component, LONG version);
  HRESULT ReadDataStoreId();
  HRESULT WriteDataStoreId(const BYTE (&id)[6]);
  std::u16string Name() const;

  // Backup
  // Sets a given progress sink to 0; a sink that refuses with E_ACCESSDENIED is set to null (work goes on).
  HRESULT StartProgress(IKSProgress*& progress);
  // The backup itself, while the caller holds the data store's backup lock.
  HRESULT PrepareHeldBackup(IKSProgress* progress);
  HRESULT WriteBackupDescription(BStr& folder, BStr& engineLocation);
  HRESULT BackupParameters(IKSGenericParameters3** generic);
  // The backup location as stored (empty: the default one), and a new one stored.
  std::u16string StoredBackupLocation();
  HRESULT StoreBackupLocation(const std::u16string& location);
  // Data versions and behaviour registration marks
  HRESULT DeclareVersionLinks();
  HRESULT DeclareLinkRoles();
  HRESULT IndexDisplayName();
  HRESULT RunStep(HRESULT (CKSDataStore::*step)());
  HRESULT ResetAllBehaviorRegistration();
  HRESULT MarkBehaviorValueNotRegistered(const OLECHAR* value);
  // Import
  HRESULT ImportFrom(IKSDataStore* source, IUnknown* section, IUnknown* selection, bool withSelection, LONG flags,
                     IKSProgress* progress);
  HRESULT ImportFilter(IKSDataStore* source, IUnknown* section, IUnknown* selection, bool withSelection,
                       ComPtr<IKSSection>& sourceSection, ComPtr<IUnknown>& filter, BStr& vault, GUID* vaultRoot);
  HRESULT ReadImportFilterFile(KsImportFilter& filter);
  void ReportVaultStatus();
  HRESULT CopyFrom(IKSExtendedDataStore2* source, IKSDataServer* sourceData, IUnknown* filter, LONG flags,
                   IKSProgress* progress);
  HRESULT TakeOverSettings(IKSExtendedDataStore2* source, const std::u16string& sourceName, BStr vault);
  // Import of one vault of a source with several
  HRESULT ChosenVaultRoot(IKSDataStore* source, const BStr& vault, GUID* vaultRoot);
  HRESULT RestrictToVault(IKSSection* sourceSection, const GUID& vaultRoot, ComPtr<IUnknown>& filter);
  HRESULT CreateRootAroundVault(IKSDataStore* source, const BStr& vault, const GUID& vaultRoot);
  // Upgrade of data versions 21 to 38 (each step commits its own work; the data version is written last)
  static int FirstUpgradeStep(LONG version);
  HRESULT IndexDisplayNameStep();
  HRESULT RepairComRefPropertyDefs();
  HRESULT DeclareLinkRolesStep();
  HRESULT SetActiveEnclosureValues();
  HRESULT UpdateContextPropertySet();
  HRESULT SectionNames(std::vector<BStr>& names);

  ComPtr<CLibrary> library_;
  ComPtr<IKSExtendedServer> server_;   // the server that made the object
  BStr name_;
  BStr address_;
  BYTE dataStoreId_[6] = {};           // all zero: not read yet
  ComPtr<IKSDataServer> dataServer_;
  BStr connectedUser_;                 // the account the constructing thread was entered under
  HRESULT connectedUserResult_ = S_OK;
  bool createdOnOpen_ = false;         // the last first open created the root item
  LONG transactionCount_ = 0;          // nesting of the engine transaction (0 = none)
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> itemService_;
  ComPtr<IKSItem> rootItem_;
  // The user database's class object, kept for the sections this object opens while its registration stands:
  // finding it reads the class's registration, a large part of a section's log-on. Each section still makes
  // its own user database.
  KsKeptClassObject userDatabaseClass_;
  HANDLE exclusiveMutex_ = nullptr;    // guarded by the module's exclusive-open critical section
  HANDLE probeMutex_ = nullptr;        // the same mutex, kept for TestExclusive's probes; guarded alike
  // Upgrade: while set, transactions open without the data version check (the vaults the steps open).
  bool upgrading_ = false;
};

// Makes the data store object of name for server; on success *out (IKSDataStore) holds the only reference, on
// failure the object's error is handed to callerError and the object is gone.
HRESULT KsNewDataStore(CLibrary* library, BSTR name, IKSExtendedServer* server, CKSError& callerError,
                       IKSDataStore** out);
// The exclusive-open mutex of name: with holder null a test (KSOM_E_SERVERBUSY when another holder has it),
// else a take waiting up to 10 seconds into *holder. HRESULT_FROM_WIN32 when the mutex cannot be made.
HRESULT KsAcquireDataStoreMutex(const std::u16string& name, HANDLE* holder);
// The test alone through a handle kept in *probe (made on the first call, closed by the caller with CloseHandle).
HRESULT KsProbeDataStoreMutex(const std::u16string& name, HANDLE* probe);
void KsReleaseDataStoreMutex(HANDLE mutex);
