// CKSSection: one user's log-on to one vault (a section) of a data store. It holds the caller's identity (logon
// name, the user database's entry, its security part), one engine transaction from log-on to its end (possibly
// joined to another section's), the vault's live objects (through its live-object cache) and the current
// context path.
//
// Lifecycle: made by the data store (CreateInstanceInContext) or by another section (CreateInstance); both run
// Open, the log-on, and drop the section again when it fails. A section that is not open answers
// KSOM_E_NOTCONNECTED for every operation that needs its transaction. The transaction ends when the last
// reference goes: committed when Commit was called (and the transaction was not revoked), aborted otherwise.
//
// Threads: a section lives in the apartment of the thread that made it and is called on that thread only.
#pragma once

#include "CKSObjectCounter.h"
#include "CKSSectionAutomation.h"
#include "CKSSectionReadCache.h"
#include "CKSSimpleContext.h"
#include "KsChildNameClaims.h"
#include "KsDualForward.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomHistoryRemoval.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <memory>
#include <string>
#include <vector>

class CLibrary;
class CKSObject;
class CKSRunningKSObjects;
class CKSContext;
class CKSSecurity;
class KsKeptClassObject;
class CKSSectionEvents;
struct IKSEngineQuery;
struct KsPropertyArrays;
struct IICUserDB5;

class CKSSection final : public CKSObjectCounter,
                         public IKSInternalSectionNotImpl,
                         public IKSSection7NotImpl,
                         public IKSSecurityContext6NotImpl,
                         public IKSAsyncErrorSinkNotImpl,
                         public IKSSectionEventSinkHostNotImpl,
                         public IConnectionPointContainer,
                         public IKSWatchDog,
                         public ILocalAttributesCache,
                         public IKSPrivilegedAccessKeys,
                         public IKSObjectHistory,
                         public IKSHistoryRemoval {
 public:
  // What a creator hands a new section. Pointers may be null where the comment says so.
  struct Setup {
    IUnknown* server = nullptr;                   // the parent (the server); counted by the section
    CLibrary* library = nullptr;                  // the library the section's objects and meta stores are made for
    IUnknown* creator = nullptr;                  // asked for IKSObjectCounter (may be null)
    IKSExtendedDataStore2* dataStore = nullptr;   // counted
    IKSDataServer* database = nullptr;            // the engine database, kept while a transaction is open
    GUID sectionId{};                             // the section's ID (also its root object's ID)
    const OLECHAR* vaultName = nullptr;
    KSSectionNumber number{};
    const VARIANT* moment = nullptr;              // null or VT_EMPTY: the present
    LONG rootContextFlag = 1;
    LONG switchToUserContext = 0;
    LONG workIsolation = 1;
    IKSMetaStore* metaStore = nullptr;            // an external meta store, or null
    LONG openMode = 2;
    IUnknown* errorSink = nullptr;                // IKSAsyncErrorSink, or null
    IKSSection* coordinator = nullptr;            // joins this section's transaction (with its transaction)
    IUnknown* coordinatorTransaction = nullptr;
    const OLECHAR* user = nullptr;                // an account to log on as (with its domain), or both null
    const OLECHAR* domain = nullptr;
    // The user database's class object as the data store keeps it (the data store is counted above), or null
    // to find it through activation.
    KsKeptClassObject* userDatabaseClass = nullptr;
  };

  // Makes and opens a section with startContext (an ID text, may be null) as its start context. On failure the
  // section's error information is copied into callerError and the section is gone. *out is IKSSection.
  static HRESULT CreateInstance(CKSError& callerError, const Setup& setup, const OLECHAR* startContext,
                                IKSSection** out);
  // The data store's form: the start context is the text of context (may be null); a user context together
  // with switchToUserContext is refused with E_INVALIDARG. No coordinator and no account.
  static HRESULT CreateInstanceInContext(CKSError& callerError, const Setup& setup, IKSContext* context,
                                         IKSSection** out);
  // A wrapper holding section (counted) for a cooperating-sections list; failures go to callerError.
  static HRESULT CreateCooperatingWrapper(CKSError& callerError, IKSCooperatingSection* section,
                                          IKSCooperatingSectionWrapper** out);
  // Reads HKLM\<product root>\OML "CacheObjects": false only for a present value 0.
  static bool ReadCacheObjectsOption();

  // Constructs an unopened section (reference count 1, owned by the caller).
  CKSSection(const Setup& setup, const OLECHAR* startContext);

  // The log-on of the calling user (or of setup's account): see the class comment.
  HRESULT Open(IKSSection* coordinator, IUnknown* coordinatorTransaction, IKSDataServer* database,
               const OLECHAR* vaultName, const OLECHAR* user, const OLECHAR* domain);

  KS_FORWARD_TO_CKSBASE

  // Services for the object layer's own classes.
  // The security part (null only when it could not be made) and the current context path.
  CKSSecurity* Security() const;
  CKSSimpleContext* ContextPath() const;
  CLibrary* Library() const { return library_.Get(); }
  CKSRunningKSObjects* RunningObjects() const { return running_.Get(); }
  IUnknown* Server() const { return server_.Get(); }
  const GUID& SectionId() const { return sectionId_; }
  const KSSectionNumber& SectionNumber() const { return number_; }
  bool IsOpen() const { return open_; }
  bool CachesObjects() const { return caching_; }

  // IKSSection
  HRESULT Abort() override;
  HRESULT Commit() override;
  HRESULT OpenObject(REFGUID id, IKSObject** object) override;
  HRESULT CreateObject(IDispatch* classObject, LONG inContext, IKSObject** object) override;
  HRESULT get_MetaStore(IKSMetaStore** metaStore) override;
  HRESULT get_RootObject(IKSObject** root) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_FullName(BSTR* name) override;
  HRESULT IdFromString(LPCOLESTR text, GUID* id) override;
  HRESULT IdToString(REFGUID id, BSTR* text) override;
  HRESULT GuidFromString(LPCOLESTR text, GUID* value) override;
  HRESULT GuidToString(REFGUID value, BSTR* text) override;
  HRESULT DeriveObject(REFGUID id, IKSObject** object) override;
  HRESULT get_DataStore(IKSExtendedDataStore2** dataStore) override;
  HRESULT FlushObjectCache() override;
  HRESULT get_User(BSTR* name) override;
  HRESULT get_OpenMode(LONG* mode) override;
  HRESULT get_SessionId(GUID* sessionId) override;
  HRESULT CreateObjectOfClass(IDispatch* classObject, IKSObject** object) override;
  HRESULT get_IsRevoked(LONG* revoked) override;
  HRESULT get_CreationDate(DATE* created) override;
  // The context, the host ProgIDs and further sections (CKSSectionContext.cpp).
  HRESULT get_Context(IKSContext** context) override;
  HRESULT OpenSectionAtMoment(DATE moment, IKSSection** section) override;
  HRESULT CloneSection(IKSContext* context, IKSSection** section) override;
  HRESULT CloneSectionInTransaction(IKSContext* context, IKSSection** section) override;
  HRESULT OpenSectionAtContext(REFGUID contextId, DATE moment, IKSSection** section) override;
  HRESULT CreateHostObject(IDispatch** host) override;
  HRESULT put_HostProgID(BSTR progId) override;
  HRESULT get_HostProgID(BSTR* progId) override;
  HRESULT put_RootContextHostProgID(BSTR progId) override;
  HRESULT get_RootContextHostProgID(BSTR* progId) override;
  HRESULT put_ContextHostProgID(BSTR progId) override;
  HRESULT get_ContextHostProgID(BSTR* progId) override;
  HRESULT put_UserContextHostProgID(BSTR progId) override;
  HRESULT get_UserContextHostProgID(BSTR* progId) override;
  // IKSExtendedSection
  HRESULT get_CompoundItemService(IKSCompoundItemService** service) override;
  HRESULT get_ItemService(IKSItemCopyService** service) override;
  HRESULT get_StreamService(IKSStreamService** service) override;
  HRESULT NewObjectId(GUID* id) override;
  HRESULT Cooperate(IKSSection* other) override;
  HRESULT CheckObjectOfSection(REFGUID id, LONG* foreign) override;
  HRESULT CreateObjectWithId(REFGUID id, REFGUID classId, LONG flags, IKSObject** object) override;
  HRESULT CreateObjectEx(REFGUID classId, LONG flags, IKSObject** object) override;
  HRESULT get_DataStoreName(BSTR* name) override;
  HRESULT CacheKeyedObject(REFGUID id, REFGUID key, IUnknown* object) override;
  HRESULT FindKeyedObject(REFGUID id, REFGUID key, IUnknown** object) override;
  HRESULT FindCachedObject(REFGUID id, IUnknown** object) override;
  HRESULT get_LoginName(BSTR* name) override;
  HRESULT get_Database(IKSDataServer** database) override;
  HRESULT get_IsOpening(LONG* opening) override;
  // IKSCooperatingSection
  HRESULT get_CooperatingSectionsList(IUnknown** list) override;
  HRESULT put_CooperatingSectionsList(IUnknown* list) override;
  HRESULT SetCooperatingSectionsList(IUnknown* list) override;
  HRESULT AttachCooperatingSectionsList(IUnknown* list) override;
  HRESULT get_TransactionRevoked(LONG* revoked) override;
  HRESULT GetIdPrefix(SHORT* sectionNumber, BYTE* dataStoreId) override;
  // IKSInternalSection
  HRESULT put_SectionOptions(LONG options) override;
  HRESULT get_SectionOptions(LONG* options) override;
  HRESULT get_RootWasCreated(LONG* created) override;
  // IKSSection2
  HRESULT put_SessionIdentification(BSTR text) override;
  HRESULT get_SessionIdentification(BSTR* text) override;
  // Services for the persistent objects (moment, context IDs, privileged switch, changed objects, events).
  HRESULT get_MomentDate(DATE* moment) override;
  HRESULT get_Moment(DATE* moment) override;
  HRESULT get_IsPresent(LONG* present) override;
  HRESULT GetContextIds(LONG* count, GUID** ids) override;
  HRESULT get_IsPrivilegedMode(VARIANT_BOOL* privileged) override;
  HRESULT AddChangedId(GUID* id) override;
  HRESULT get_UseObjectContext(LONG* use) override;
  HRESULT put_UseObjectContext(LONG use) override;
  HRESULT BeforeSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT AfterSetAttribute(IKSObject* object, LONG kind, LPCOLESTR name, VARIANT* value) override;
  HRESULT BeforeAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                                LONG flag) override;
  HRESULT AfterAddRelationByID(IKSObject* object, REFGUID firstId, REFGUID otherId, REFGUID relationClass,
                               LONG flag) override;
  HRESULT BeforeDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  HRESULT AfterDeleteRelationByID(IKSObject* object, REFGUID firstId, REFGUID secondId) override;
  // Section events (CKSSectionEvents.cpp holds the connection point): the six events above and these are handed
  // to the connection point when there is one, else accepted at once.
  HRESULT BeforeCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT AfterCreateVersion(IKSObject* object, GUID* versionId) override;
  HRESULT BeforeCreateRevision(IKSObject* object, LONG value) override;
  HRESULT AfterCreateRevision(IKSObject* object, LONG value) override;
  HRESULT BeforeRestoreVersion(IKSObject* object, IUnknown* version) override;
  HRESULT AfterRestoreVersion(IKSObject* object, IUnknown* version) override;
  // IConnectionPointContainer: the one point, for IKSSectionEventSinkHost, made on the first successful find.
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // End-of-transaction notifications (CKSSectionNotifications.cpp).
  HRESULT put_DetectChangedDocuments(VARIANT_BOOL detect) override;
  HRESULT get_DetectChangedDocuments(VARIANT_BOOL* detect) override;
  HRESULT get_AuditTrail(IUnknown** auditTrail) override;
  HRESULT put_AuditTrail(IUnknown* auditTrail) override;
  HRESULT get_NotificationsManager(IUnknown** manager) override;
  HRESULT put_NotificationsManager(IUnknown* manager) override;
  HRESULT get_SubscriptionsManager(IUnknown** manager) override;
  HRESULT put_SubscriptionsManager(IUnknown* manager) override;
  HRESULT put_NotifyContentIndexing(VARIANT_BOOL notify) override;
  HRESULT get_NotifyContentIndexing(VARIANT_BOOL* notify) override;
  // IKSWatchDog: the general consistency check of the vault (CKSSectionConsistency.cpp).
  HRESULT CheckGeneralConsistency(IUnknown** first, IUnknown** second, IUnknown** third, IUnknown** fourth,
                                  IUnknown** fifth, IUnknown** sixth) override;
  // Forgets the check's debugging filter so that the next check reads it again (tests).
  static void ForgetConsistencyFilter();
  // History (CKSSectionHistory.cpp).
  HRESULT GetHistoryObjects(DATE date, IUnknown** collection) override;
  HRESULT RemoveHistory(DATE date, SHORT streamsOnly) override;
  // IKSHistoryRemoval (CKSSectionHistory.cpp)
  HRESULT RemoveHistoryShowing(DATE date, LONG momentCount, DATE* moments) override;
  // The file-system service path (CKSSectionFileSystemPath.cpp).
  HRESULT GetFileSystemServicePath(LONG flags, BSTR* path) override;
  // Forgets the "RemoteKSFS" option so that the next path reads it again (tests).
  static void ForgetRemoteFileSystemOption();
  // Further services (CKSSectionFurtherServices.cpp).
  HRESULT CreateQuery(LONG scope, LONG withoutContext, IKSObjectQuery** query) override;
  HRESULT CreateQueryFromEngineQuery(IKSEngineQuery* engineQuery, IKSObjectQuery** query) override;
  HRESULT CreateTableViewCollection(LONG mode, IUnknown** collection) override;
  HRESULT get_UsesExternalEnvironment(VARIANT_BOOL* external) override;
  HRESULT get_SequenceNumber(REFGUID id, BSTR name, ULONG* value) override;
  HRESULT get_NextSequenceNumber(REFGUID id, BSTR name, ULONG* value) override;
  HRESULT ResetSequence(REFGUID id, BSTR name, ULONG value) override;
  HRESULT get_Path(SHORT connection, BSTR* path) override;
  HRESULT CompactItems() override;
  HRESULT GetDiskSizes(ULONG* dataTotal, ULONG* dataFree, ULONG* streamTotal, ULONG* streamFree) override;
  HRESULT GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) override;
  HRESULT get_AsyncErrorSink(IKSAsyncErrorSink** sink) override;
  HRESULT EnterExclusive() override;
  HRESULT LeaveExclusive() override;
  HRESULT get_UseDocumentTypeSecurity(SHORT* use) override;
  HRESULT get_SectionText(BSTR* text) override;
  HRESULT put_SectionText(BSTR text) override;
  HRESULT get_OpenMoment(DATE* moment) override;
  HRESULT PurgeObject(REFGUID id) override;
  HRESULT CompressDatabase(IUnknown* progress, LONG* result) override;
  HRESULT ClearCreatedDocuments() override;
  HRESULT RemoveCreatedDocument(REFGUID id) override;
  // Caller identity (CKSSectionIdentity.cpp).
  HRESULT SetIdentityFromProcessToken(HANDLE token, DWORD processId, BSTR key) override;
  HRESULT GetLoginNameParts(BSTR* user, BSTR* domain) override;
  HRESULT DuplicateTokenToProcess(DWORD processId, HANDLE* token) override;
  HRESULT TestIdentityFromProcessToken(HANDLE token, DWORD processId, BSTR key) override;
  HRESULT SetIdentityFromToken(HANDLE token, BSTR key) override;
  HRESULT TestToken(HANDLE token, BSTR key) override;
  HRESULT get_ProcessId(DWORD* processId) override;
  HRESULT GetFullUserName(BSTR account, BSTR* name) override;
  HRESULT LogonAs(BSTR user, BSTR domain, BSTR key) override;
  HRESULT GetLogonAsUser(LONG* active, BSTR* user, BSTR* domain) override;
  HRESULT GetUserDatabaseValue(BSTR user, SHORT id, VARIANT* value) override;
  // ILocalAttributesCache (CKSSectionLocalAttributes.cpp).
  HRESULT GetLocalAttributes(LONG* count, KSLOCALATTRIBUTE** table) override;
  // Objects named by a VARIANT (CKSSectionVariantObjects.cpp).
  HRESULT VariantToObject(VARIANT value, IDispatch** object) override;
  // Property values (CKSSectionPropertyValues.cpp).
  HRESULT LoadPropertyValues(IUnknown* object, VARIANT properties, LONG* result, VARIANT* values) override;
  HRESULT SavePropertyValues(IUnknown* object, VARIANT properties, VARIANT values, VARIANT* status) override;
  HRESULT SavePropertyValuesWithOptions(IUnknown* object, VARIANT properties, VARIANT values, LONG keepLocation,
                                        LONG allowEmptyLevels, VARIANT* status) override;
  // Log-on as the account of a user principal name (CKSSectionIdentity.cpp): the key and caller checks of
  // LogonAs apply. The name is translated into its user and domain first (0x800410E4 with the directory's
  // status when it does not know the name, 0x800410E5 with the error when it cannot be asked).
  HRESULT LogonAsPrincipal(BSTR principal, BSTR key) override;
  HRESULT TranslatePrincipalName(BSTR principal, BSTR* user, BSTR* domain);
  // Named values written to every object of the current work package (CKSSectionPropertyValuesEx.cpp).
  HRESULT SavePropertyValuesEx(LONG count, BSTR* names, LONG* scopes, VARIANT* values) override;
  // Queries from a stored query's definition, and an object updated through the section
  // (CKSSectionFurtherServices.cpp).
  HRESULT CreateQueryFromDefinition(IKSObjectQuery* stored, IKSObjectQuery** query) override;
  HRESULT UpdateObjectThroughSection(REFGUID id) override;
  HRESULT GetVaultRights(LONG* rights) override;
  // Field-path placement: the path values would place an object at (CKSSectionFieldPath.cpp).
  HRESULT GetFieldPath(IUnknown* object, VARIANT properties, VARIANT values, IUnknown* definition, LONG* result,
                       BSTR* path) override;
  HRESULT GetFieldPathEx(IUnknown* object, VARIANT properties, VARIANT values, IUnknown* definition,
                         GUID* firstLevelId, LONG* result, BSTR* path) override;
  // Privileged-access keys (CKSSectionPrivilegedKeys.cpp): issued to in-process callers of any module.
  HRESULT IssueKey(BSTR* key) override;
  HRESULT RevokeKey(BSTR key) override;

  // IKSObjectHistory (CKSSectionHistory.cpp)
  HRESULT RemoveObjectHistory(REFGUID objectId, DATE before, SHORT streamsOnly) override;
  HRESULT LeavePrivilegedMode(BSTR key) override;
  // IKSAsyncErrorSink
  HRESULT OnAsyncError(HRESULT hr, BSTR source, BSTR description, BSTR helpFile, DWORD helpContext) override;

 protected:
  ~CKSSection() override;
  void* GetInterface(REFIID iid) override;
  void OnRelease(LONG count) override;
  int MayDelete() override;
  void OnAddConnection(LONG count) override;
  void OnLastConnectionReleased() override;

 private:
  // The tests drive the transaction of a section that has not logged on.
  friend class CKSSectionTestAccess;

  struct CreatedDocument {
    GUID id;
    LONG skip;
    LONG checked;
  };

  IUnknown* SecurityObject() const;
  // Log-on steps.
  // Without a user given, the name is the caller's account and *callerToken the caller's token (the caller
  // closes it), which the identity check of the same open takes instead of impersonating the client again.
  HRESULT MakeLogonName(const OLECHAR* user, const OLECHAR* domain, HANDLE* callerToken);
  HRESULT AskUserDatabase();
  // readSwitch: read the vault's role-based switch in this transaction (a section of the present moment).
  HRESULT RunLogonTransaction(IUnknown* coordinatorTransaction, bool readSwitch);
  HRESULT PrepareVault();
  // Whether this process saw the vault prepared (root object, meta store, behaviours) under the data store's
  // present behaviour list; RememberPrepared notes it after a committed log-on transaction that prepared it.
  bool IsKnownPrepared();
  void RememberPrepared();
  // switchRead: the log-on transaction read the vault's role-based switch.
  HRESULT CheckCallerMaySeeContext(HANDLE callerToken, bool switchRead);
  void FailOpen();
  // Transactions.
  HRESULT BeginTransaction(IKSSection* coordinator, IUnknown* coordinatorTransaction, const VARIANT* moment,
                           LONG levelCount, const GUID* levelIds, LONG openMode);
  HRESULT CheckMoment(const VARIANT* moment);
  HRESULT RemovedHistoryDate(DATE* removed);
  // The same as the vault holds it now, read in a present transaction of its own: a section at a past moment
  // reads its attributes as they were then, before a later removal wrote the date.
  HRESULT PresentRemovedHistoryDate(DATE* removed);
  HRESULT EndTransaction();
  HRESULT RequireOpen();
  void SwitchCompoundItemService(LONG value);
  HRESULT GetService(REFGUID serviceId, REFIID iid, void** out);
  HRESULT Moments(ComPtr<IKSMomentService>& moments);
  HRESULT CheckCreatedDocuments(bool* passed);
  HRESULT CheckCreatedDocument(CreatedDocument& record, bool* passed);
  // The attached audit trail's commit check (the commit flag is cleared when it refuses).
  HRESULT AskAuditTrailToCommit();
  HRESULT MakeCooperatingList(ComPtr<IUnknown>& list);
  void DetachFromCooperatingList();
  void ReportToErrorSink(HRESULT hr);
  // The context (CKSSectionContext.cpp).
  HRESULT CreateContextObject(ComPtr<CKSContext>& context);
  HRESULT OpenStartContext(ComPtr<CKSContext>& context);
  HRESULT FindOrCreateRootContext(ComPtr<CKSContext>& context);
  HRESULT SwitchToUserContext(ComPtr<CKSContext>& context);
  HRESULT LoadContextPath();
  const GUID& CurrentContextId() const;
  // S_OK when the caller administers the vault, else E_ACCESSDENIED raised.
  HRESULT CheckVaultAdministrator();
  HRESULT WriteRootText(const OLECHAR* name, BSTR text);
  HRESULT ReadRootText(const OLECHAR* name, BSTR* text);
  // Further sections: a new section of this vault with this section's parameters and the given start context,
  // moment, open mode and transaction to join.
  HRESULT OpenFurtherSection(const OLECHAR* startContext, const VARIANT* moment, LONG openMode,
                             bool joinTransaction, IKSSection** section);
  HRESULT FurtherSectionAt(const OLECHAR* startContext, DATE moment, IKSSection** section);
  HRESULT CloneInto(IKSContext* context, bool joinTransaction, IKSSection** section);
  // Objects.
  HRESULT OpenObjectById(REFGUID id, bool applyStartContext, IKSObject** object);
  HRESULT EnsureSectionItem(GUID* itemId);
  HRESULT CurrentContextItem(IKSItem** item);
  HRESULT CurrentContextObject(ComPtr<IUnknown>& context);
  HRESULT CreateFromClassWrapper(IDispatch* classObject, REFGUID id, LONG flags, IKSObject** object);
  HRESULT CheckClassAllowsCreation(REFGUID classId);
  HRESULT MakeClassWrapper(IKSObject* classObject, IKSClass** cls);
  // The wrapper of the class object of classId (*cls, the caller's); S_FALSE and null when the class object cannot be
  // got (the section makes objects of such a class without asking the class).
  HRESULT OpenClass(REFGUID classId, IKSClass** cls);
  HRESULT CreateRootObject(IKSObject** root);
  // A new persistent object bound to the stored object id (opened) or to a new one (created), entered in the
  // live-object cache.
  HRESULT BindOpenedObject(REFGUID id, bool applyStartContext, IKSObject** object);
  HRESULT BindCreatedObject(REFGUID id, REFGUID classId, LONG flags, REFGUID sectionItem, IKSObject** object);
  HRESULT EnterLiveObject(CKSObject* made, IKSObject** object);
  HRESULT ClassIdOfWrapper(IDispatch* classObject, GUID* classId);
  HRESULT RememberCreatedDocument(REFGUID classId, IKSObject* object);

  ComPtr<IUnknown> server_;
  ComPtr<CLibrary> library_;
  GUID sessionId_{};
  LONG options_ = 0;
  LONG rootContextFlag_ = 1;
  BStr vaultName_;
  BStr fullName_;
  GUID sectionId_{};
  bool sectionItemPresent_ = false;
  KSSectionNumber number_{};
  VariantValue moment_;
  CKSSimpleContext contextPath_;
  ComPtr<IKSItem> contextItem_;
  BStr startContext_;
  LONG switchToUserContext_ = 0;
  LONG workIsolation_ = 1;
  BStr sessionIdentification_;
  ComPtr<IICUserDB5> userDatabase_;
  BStr userName_;
  BStr logonName_;
  bool logonCounted_ = false;
  bool usageEntered_ = false;
  ComPtr<IKSMetaStore> externalMetaStore_;
  ComPtr<IKSExtendedDataStore2> dataStore_;
  ComPtr<IKSDataServer> database_;
  bool open_ = false;
  bool opening_ = false;
  bool revoked_ = false;
  bool commit_ = false;
  bool caching_ = false;
  LONG openMode_ = 2;
  KsKeptClassObject* userDatabaseClass_;  // the data store's (held through dataStore_), or null
  ComPtr<IKSAsyncErrorSink> errorSink_;
  ComPtr<IKSSection> coordinator_;
  ComPtr<IKSTransaction> transaction_;
  ComPtr<IKSCompoundItemService> compoundItemService_;
  ComPtr<IKSItemCopyService> itemService_;
  ComPtr<IKSStreamService> streamService_;
  ComPtr<IKSIdService> idService_;
  ComPtr<CKSRunningKSObjects> running_;
  ComPtr<IUnknown> cooperatingList_;
  bool rootWasCreated_ = false;
  ComPtr<IUnknown> auditTrail_;  // attached by put_AuditTrail; null: none
  ComPtr<CKSSecurity> security_;
  std::vector<CreatedDocument> createdDocuments_;
  std::vector<GUID> changedIds_;
  bool useObjectContext_ = false;

  // Section events
  // The event host's failure taken over into the section's error object.
  HRESULT PassEventResult(HRESULT hr);
  ComPtr<CKSSectionEvents> events_;  // the connection point, made on the first find; its reference is the section's

  // Automation face: the DKSSection part, which shares the section's identity and standard dispatch.
  CKSSectionAutomation automation_{*this};

  // Contexts of a section and purge of a context tree (CKSSectionContexts.cpp).
 public:
  HRESULT get_ContextPath(BSTR* path) override;
  // The objects last changed in the context path's innermost level, and the work package (those of the current
  // context item); they rest on the section's object queries (CreateQuery), whose failures pass unchanged.
  HRESULT QueryLastContextObjects(LONG value, IKSObjectQuery** query) override;
  HRESULT get_WorkPackage(IKSObjectQuery** query) override;
  HRESULT GetLastContextOfItem(REFGUID itemId, GUID* contextId) override;
  // Writes the context path text of the context objectId (from the vault's root context down to it).
  HRESULT UpdateContextPath(REFGUID objectId) override;
  // Purges the current context with the contexts below it that go with it and their versions; refused in the
  // root context (KSOM_E_NOTINTHISCONTEXT) and while a context below would be left without its parent or an
  // object's newest revision lives in the tree (KSOM_E_CONTEXTSTILLACTIVE). A purge that fails after it began
  // revokes the transaction.
  HRESULT PurgeCurrentContext() override;
  // The purge of the context tree below contextId (withContext: the context itself too) through section's
  // engine services; failures go to error. Nothing is purged when the tree may not go (see PurgeCurrentContext).
  static HRESULT PurgeContextTree(CKSError& error, IKSInternalSection* section, REFGUID contextId,
                                  bool withContext);

 private:
  HRESULT QueryByLastContext(REFGUID contextId, LONG kind, LONG value, IKSObjectQuery** result);

  // End-of-transaction notifications
  // Tells the outside parties how the transaction ended: after a commit the content indexer, then the audit trail
  // and the notifications manager; after anything else only those two. Nothing here changes the outcome.
  void NotifyEndOfTransaction(bool committed);
  HRESULT NotifyContentIndexer(const std::vector<GUID>& changed);
  HRESULT ReadFullTextSettings(IUnknown* server, const BStr& dataStoreName, bool* wanted);
  template <class Face>
  void TellTransactionEnd(IUnknown* party, REFIID iid, bool committed);
  bool notifyIndexing_ = true;
  bool detectChangedDocuments_ = true;
  ComPtr<IUnknown> notificationsManager_;
  ComPtr<IUnknown> subscriptionsManager_;

  // General consistency check
  HRESULT RunConsistencyCheck(IUnknown** outputs);
  void ReportConsistencyFindings(IUnknown* const* outputs);
  HRESULT HistoryVersions(IKSCompoundItemService* service, IKSEngineQuery* all, ComPtr<IKSEngineQuery>& history);

  // History
  // The IDs of the contexts below contextId over the child-context links (and the user-context links when
  // withUserContexts), deepest first, then contextId itself.
  HRESULT CollectLinkedIds(REFGUID contextId, bool withUserContexts, std::vector<GUID>& ids);
  HRESULT CollectHistoryItems(const std::vector<GUID>& contexts, DATE date, std::vector<GUID>& items);
  HRESULT RemoveObjectHistoryInTransaction(IKSItem* object, DATE date, bool streamsOnly);
  HRESULT CollectEndedRevisions(IKSItem* object, REFGUID objectId, DATE date, const std::vector<GUID>* contexts,
                                const std::vector<DATE>& moments, std::vector<GUID>& revisions);
  HRESULT IsEndedRevisionInUse(IKSCompoundItemService* service, REFGUID objectId, REFGUID revisionId, bool* inUse);
  HRESULT DropVersionsKeptOutside(const std::vector<GUID>& subtree, DATE date, std::vector<GUID>& versions);
  HRESULT RemoveContentStreams(const std::vector<GUID>& items);
  HRESULT RemoveHistoryKeepingMoments(DATE date, bool streamsOnly, const std::vector<DATE>& moments);
  HRESULT RemoveHistoryInTransaction(DATE date, bool streamsOnly, const std::vector<DATE>& moments);
  HRESULT CollectVersionedObjects(std::vector<GUID>& objects);
  HRESULT CollectEndedRevisionsOfAll(DATE date, const std::vector<GUID>* contexts, const std::vector<DATE>& moments,
                                     std::vector<GUID>& revisions);
  HRESULT WriteRemovedHistoryDate(DATE date);

  // File-system service path
  HRESULT BuildConnectionText(const BStr& vaultName, const BStr& dataStoreName, std::u16string& text);

  // Further services
  HRESULT MakeEngineQuery(LONG scope, LONG withoutContext, ComPtr<IKSEngineQuery>& query);
  HRESULT WrapEngineQuery(IKSEngineQuery* engineQuery, IKSObjectQuery** query);
  HRESULT SequenceOwner(REFGUID id, GUID* owner);
  BStr sectionText_;
  SHORT useDocumentTypeSecurity_ = -1;  // -1 until read

  // Caller identity
  HRESULT EstablishAndCheckIdentity(HANDLE token, BStr& domain, BStr& user);
  HRESULT SwitchIdentity(HANDLE token, DWORD processId, BSTR key, bool testOnly, bool duplicate);
  // Enters or leaves one level of the security part's privileged mode, with the engine's read filter to match.
  HRESULT ChangePrivilegedMode(bool enter);
  HRESULT ReplaceLogonName(const BStr& domain, const BStr& user);

  // Local attributes table
  HRESULT BuildLocalAttributes(std::vector<KSLOCALATTRIBUTE>& entries);
  void FreeLocalAttributes();
  KSLOCALATTRIBUTE* localAttributes_ = nullptr;  // task memory, names owned; kept for the section's life
  LONG localAttributeCount_ = 0;

  // Objects named by a VARIANT
  HRESULT ObjectOfIdText(BSTR text, IDispatch** object);
  HRESULT CollectionOfIdTexts(SAFEARRAY* texts, IDispatch** collection);

  // Property values
  HRESULT WritePropertyValues(IUnknown* object, const VARIANT& properties, const VARIANT& values, VARIANT* status);
  HRESULT PropertyArraysOf(const VARIANT& properties, unsigned wants, KsPropertyArrays& arrays);

  // Field-path placement (CKSSectionFieldPath.cpp)
  // What the values of a write say of the object's place: the definition that places it (null when no property
  // stands for a level), the folder path they compose, the first level of the definition, and per property
  // whether placing the object stands for writing its value.
  struct FieldPathPlan {
    ComPtr<IKSObject> definition;
    std::u16string path;
    GUID firstLevel{};
    std::vector<bool> placed;
    std::vector<bool> ownFirst;  // a required level's value, written before the object is filed
  };
  HRESULT SaveValuesAndPlace(IUnknown* object, const VARIANT& properties, const VARIANT& values, bool keepLocation,
                             bool allowEmptyLevels, VARIANT* status);
  HRESULT CheckedValueArray(const VARIANT& values, SAFEARRAY** array, LONG* lower, LONG* count);
  HRESULT FieldPathPropertyOf(const KsPropertyArrays& arrays, size_t i, ComPtr<IKSObject>& property);
  HRESULT LevelsUsing(IKSObject* property, std::vector<GUID>& levels);
  HRESULT DefinitionOfLevel(REFGUID levelId, GUID* definitionId);
  HRESULT LevelIsRequired(IKSObject* level, bool* required);
  // Checks the values (given: the compute operations' definition object, else null) and composes the path; a
  // property of the field-path form that is written after all gets its plain path in arrays.
  HRESULT PlanFieldPath(KsPropertyArrays& arrays, SAFEARRAY* values, LONG lower, IUnknown* given, bool compute,
                        bool allowEmptyLevels, FieldPathPlan& plan);
  HRESULT PlaceByFieldPath(IKSObject* object, const FieldPathPlan& plan, bool keepLocation);
  HRESULT ComputeFieldPath(IUnknown* object, const VARIANT& properties, const VARIANT& values, IUnknown* definition,
                           GUID* firstLevel, LONG* result, BSTR* path);

  // Purge and history access (CKSSectionPurgeAccess.cpp)
  // S_OK when this section may destroy item (or, for history, the current context item) for good: a privileged
  // section, or outside role-based mode an account holding every right on it; else E_ACCESSDENIED raised.
  HRESULT RequireRightToDestroy(IKSItem* item);

  // Full-text switch (CKSSectionFullText.cpp)
 public:
  // VARIANT_TRUE when the data store section works on enables full-text indexing. E_POINTER; failures of the
  // section, the data store and its parameters are taken over into error.
  static HRESULT IsFullTextEnabled(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* enabled);

 private:
  // The data store's parameter itself, read through the section's interfaces.
  static HRESULT ReadFullTextSwitch(CKSError& error, IKSInternalSection* section, VARIANT_BOOL* enabled);
  // The switch as read in the read epoch fullTextEpoch_ - 1 (0: nothing kept).
  unsigned long long fullTextEpoch_ = 0;
  VARIANT_BOOL fullTextEnabled_ = VARIANT_FALSE;

  // Kept reads of committed rows (CKSSection.cpp)
  // The creation check's outcome per class and the current context's owner (with the context's secondary
  // descriptor) are read once under a key and kept until the key changes: the key is the section's read epoch,
  // the security part's generation and the context path.
 private:
  KsSectionReadKey ReadKey() const;
  // What the section keeps may be stale from here on: its transaction begins or ends, it is committed or aborted,
  // its object cache is flushed.
  void NextReadEpoch() { ++readEpoch_; }
  HRESULT CheckClassRight(REFGUID classId, bool* tested);
  unsigned long long readEpoch_ = 0;
  CKSSectionReadCache readCache_;

  // Names of the children of folders, held to one per folder between transactions (CKSSectionNameClaims.cpp;
  // KsChildNameClaims.h says how).
 public:
  // Notes that child was filed in a folder or given a display name, as path shows it; a section that joined another's
  // transaction hands the note to the section that commits it.
  void NoteNamedChild(REFGUID child, const CKSSimpleContext& path);

 private:
  // The claims of the noted names, then the engine's commit; a commit that another one came before on a claim says
  // which name another transaction gave first. Failures are taken over into the section's error object.
  HRESULT CommitTransaction();
  HRESULT WriteNameClaims();
  void DescribeNameConflict();
  KsChildNameClaims nameClaims_;

  // Configuration classes (CKSSectionConfigurationClasses.cpp)
  // An object of a configuration class (one whose every object is part of the vault's configuration: a class of the
  // document model KsIsConfigurationClassName names, or one whose ProgID names a configuration kind's wrapper,
  // KsNamesConfigurationKind) is made only for a caller who may change the configuration (KsCheckConfigurationRight),
  // as the environment's and the schema's own makers ask: E_ACCESSDENIED raised otherwise. The vault's
  // administrators (and the section's own work before its caller is known) make any.
 private:
  HRESULT CheckConfigurationClass(REFGUID classId);
  // Whether classId is a configuration class; a class object that cannot be opened is none (the rights test passes
  // it too). Kept per class for the section's life: a class's name and ProgID are written only with the right.
  HRESULT IsConfigurationClass(REFGUID classId, bool* configuration);
  std::vector<std::pair<GUID, bool>> configurationClasses_;
};

// The live CKSSection behind any interface of it, or null for another object (not counted).
CKSSection* KsSectionOf(IUnknown* section);
