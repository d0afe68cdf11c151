#include "CKSSection.h"
#include "KsErrorTable.h"

#include "CKSCooperatingSectionsList.h"
#include "CKSCooperatingSectionWrapper.h"
#include "CKSClass.h"
#include "CKSContextItemOwner.h"
#include "CKSMetaStore.h"
#include "CKSObject.h"
#include "CKSRunningKSObjects.h"
#include "CKSSecurity.h"
#include "KsKeptClassObject.h"
#include "CKSSectionEvents.h"
#include "CLibrary.h"
#include "KsCallerAccount.h"
#include "KsClassFactsForgetting.h"
#include "KsConnectedUsers.h"
#include "KsBehaviorRegistration.h"
#include "KsModelIds.h"
#include "KsPreparedVaults.h"
#include "KsProductRoot.h"
#include "KsRootCreationLock.h"
#include "KsSectionIds.h"

#include <objsrv/KsomErrors.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>
#include <userdb/UserDatabaseProvider.h>

#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineLinks.h>
#include <Registry/Registry.h>
#include <Sync/KernelObject.h>

#include <cstring>
#include <memory>

namespace {

constexpr GUID kSectionItemLink = {0x04950000, 0xED4F, 0x11D0, {0xB3, 0x7E, 0, 0, 0, 0, 0, 0}};
constexpr size_t kMaxLogonName = 255;
constexpr size_t kIdTextLength = 38;
constexpr size_t kInsertLimit = 76;
constexpr size_t kInsertCut = 73;
constexpr size_t kCreatedDocumentsGrowth = 20;
// While the section runs in this mode (its internal flags), the objects it opens are marked while they bind.
constexpr LONG kSectionModeFlag = 0x1000000;
constexpr LONG kObjectModeFlag = 0x20000;

bool IsNullId(REFGUID id) { return id == GUID_NULL; }

}  // namespace

// ---- Creation

HRESULT CKSSection::CreateInstance(CKSError& callerError, const Setup& setup, const OLECHAR* startContext,
                                   IKSSection** out) {
  if (!out) return callerError.Raise(E_INVALIDARG);
  *out = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<CKSSection> section;
    section.Attach(new CKSSection(setup, startContext));
    if (!section->security_) return callerError.Raise(E_OUTOFMEMORY);
    HRESULT hr = section->Open(setup.coordinator, setup.coordinatorTransaction, setup.database, setup.vaultName,
                               setup.user, setup.domain);
    if (FAILED(hr)) {
      callerError.AssignFrom(section->Error());
      callerError.Publish();
      return hr;
    }
    return section->QueryInterface(IID_IKSSection, reinterpret_cast<void**>(out));
  });
}

HRESULT CKSSection::CreateInstanceInContext(CKSError& callerError, const Setup& setup, IKSContext* context,
                                            IKSSection** out) {
  if (!out) return callerError.Raise(E_INVALIDARG);
  *out = nullptr;
  BStr startContext;
  if (context) {
    HRESULT hr = context->get_ID(&startContext);
    if (FAILED(hr)) return callerError.TakeOver(hr, context);
    if (setup.switchToUserContext) {
      VARIANT_BOOL user = VARIANT_FALSE;
      hr = context->get_IsUserMode(&user);
      if (FAILED(hr)) return callerError.TakeOver(hr, context);
      if (user) return callerError.Raise(E_INVALIDARG);
    }
  }
  Setup inContext = setup;
  inContext.rootContextFlag = 1;
  inContext.coordinator = nullptr;
  inContext.coordinatorTransaction = nullptr;
  inContext.user = nullptr;
  inContext.domain = nullptr;
  return CreateInstance(callerError, inContext, startContext.Get(), out);
}

bool CKSSection::ReadCacheObjectsOption() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\OML", &key)) || !key) return true;
  DWORD value = 1;
  DWORD size = sizeof(value);
  DWORD type = 0;
  const LONG read = RegQueryValueExW(key, u"CacheObjects", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return read != ERROR_SUCCESS || type != REG_DWORD || value != 0;
}

CKSSection::CKSSection(const Setup& setup, const OLECHAR* startContext)
    : CKSObjectCounter(setup.creator),
      server_(setup.server),
      library_(setup.library),
      rootContextFlag_(setup.rootContextFlag),
      sectionId_(setup.sectionId),
      number_(setup.number),
      startContext_(startContext),
      switchToUserContext_(setup.switchToUserContext),
      workIsolation_(setup.workIsolation),
      externalMetaStore_(setup.metaStore),
      dataStore_(setup.dataStore),
      openMode_(setup.openMode),
      userDatabaseClass_(setup.userDatabaseClass) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSSection);
  // The object's IDispatch calls the automation face, described by the registered type library.
  InitTypeInfo(IID_DKSSection, static_cast<DKSSection*>(&automation_));
  if (setup.moment) VariantCopy(&moment_, setup.moment);
  if (setup.errorSink) setup.errorSink->QueryInterface(IID_IKSAsyncErrorSink, reinterpret_cast<void**>(&errorSink_));
  running_.Attach(new CKSRunningKSObjects());
  CKSSecurity::CreateInstance(security_);
}

// What Open acquired for the log-on (user database, logon name and its count) goes only here.
CKSSection::~CKSSection() {
  if (open_) EndTransaction();
  if (logonCounted_) KsConnectedUserRelease(logonName_);
  if (usageEntered_) KsConnectedUserLeave(logonName_);
  FreeLocalAttributes();
}

namespace {

// The section itself, for the object layer's own objects (never counted, never handed out of the module).
constexpr GUID kSectionSelfIid = {0x3C8E51A2, 0x7D14, 0x4B9F, {0x8E, 0x25, 0x61, 0xD0, 0x4A, 0x93, 0xC7, 0x0B}};

}  // namespace

CKSSection* KsSectionOf(IUnknown* section) {
  if (!section) return nullptr;
  void* self = nullptr;
  if (FAILED(section->QueryInterface(kSectionSelfIid, &self)) || !self) return nullptr;
  auto* found = static_cast<CKSSection*>(self);
  found->Release();
  return found;
}

void* CKSSection::GetInterface(REFIID iid) {
  if (iid == kSectionSelfIid) return this;
  if (iid == IID_IUnknown || iid == IID_IKSSection || iid == IID_IKSExtendedSection ||
      iid == IID_IKSCooperatingSection || iid == IID_IKSInternalSection) {
    return static_cast<IKSInternalSection*>(this);
  }
  if (iid == IID_IKSSection2 || iid == IID_IKSSection3 || iid == IID_IKSSection4 || iid == IID_IKSSection5 ||
      iid == IID_IKSSection6 || iid == IID_IKSSection7) {
    return static_cast<IKSSection7*>(this);
  }
  if (iid == IID_IKSSecurityContext || iid == IID_IKSSecurityContext2 || iid == IID_IKSSecurityContext3 ||
      iid == IID_IKSSecurityContext4 || iid == IID_IKSSecurityContext5 || iid == IID_IKSSecurityContext6) {
    return static_cast<IKSSecurityContext6*>(this);
  }
  if (iid == IID_IKSAsyncErrorSink) return static_cast<IKSAsyncErrorSink*>(this);
  if (iid == IID_IKSSectionEventSinkHost) return static_cast<IKSSectionEventSinkHost*>(this);
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IKSWatchDog) return static_cast<IKSWatchDog*>(this);
  if (iid == IID_ILocalAttributesCache) return static_cast<ILocalAttributesCache*>(this);
  if (iid == IID_IKSObjectCounter) return static_cast<IKSObjectCounter*>(this);
  if (iid == IID_DKSSection) return static_cast<DKSSection*>(&automation_);
  if (iid == IID_IKSPrivilegedAccessKeys) return static_cast<IKSPrivilegedAccessKeys*>(this);
  if (iid == IID_IKSObjectHistory) return static_cast<IKSObjectHistory*>(this);
  if (iid == IID_IKSHistoryRemoval) return static_cast<IKSHistoryRemoval*>(this);
  // Every other ID of the base (IDispatch, the error parts) is the shared base's.
  return CKSObjectCounter::GetInterface(iid);
}

CKSSecurity* CKSSection::Security() const { return security_.Get(); }
CKSSimpleContext* CKSSection::ContextPath() const { return const_cast<CKSSimpleContext*>(&contextPath_); }

// ---- Log-on

HRESULT CKSSection::Open(IKSSection* coordinator, IUnknown* coordinatorTransaction, IKSDataServer* database,
                         const OLECHAR* vaultName, const OLECHAR* user, const OLECHAR* domain) {
  return Error().Guard([&]() -> HRESULT {
    if (!security_) return Error().Raise(E_OUTOFMEMORY);
    HRESULT hr = security_->FindOrAddStoreRecord(static_cast<IKSInternalSection*>(this));
    if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
    HANDLE callerToken = nullptr;
    hr = MakeLogonName(user, domain, &callerToken);
    const std::unique_ptr<void, BOOL (*)(HANDLE)> closeToken(callerToken, &CloseHandle);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = AskUserDatabase())) return hr;
    BStr counted = logonName_;
    if (FAILED(hr = KsConnectedUserAddRef(counted))) return Error().Raise(hr);
    logonCounted_ = true;
    GUID rootContext{};
    if (FAILED(hr = KsGetRootContextId(Error(), static_cast<IKSInternalSection*>(this), &rootContext))) return hr;
    if (FAILED(hr = contextPath_.Load(Error(), nullptr, rootContext))) return hr;
    if (FAILED(hr = CoCreateGuid(&sessionId_))) return Error().Raise(hr);
    vaultName_ = BStr(vaultName);
    if (vaultName && !vaultName_.Get()) return Error().Raise(E_OUTOFMEMORY);
    database_ = database;
    // The log-on transaction runs at the present moment: only a section of the present may take the role-based
    // switch from it. A section at a past moment reads the switch in its own transaction, at its moment, as a later
    // identity change does, so the setting it sees never flips between the two.
    const bool switchAtLogon = !coordinatorTransaction && moment_.Type() == VT_EMPTY;
    opening_ = true;
    hr = RunLogonTransaction(coordinatorTransaction, switchAtLogon);
    opening_ = false;
    if (SUCCEEDED(hr)) {
      hr = BeginTransaction(coordinator, coordinatorTransaction, moment_.Type() == VT_EMPTY ? nullptr : &moment_.Get(),
                            contextPath_.GetLevelCount(), contextPath_.GetLevelIds(), openMode_);
    }
    if (SUCCEEDED(hr)) {
      SwitchCompoundItemService(0);
      hr = CheckCallerMaySeeContext(callerToken, switchAtLogon);
    }
    if (SUCCEEDED(hr) && userName_.Get()) hr = put_SessionIdentification(userName_.Get());
    if (FAILED(hr)) {
      FailOpen();
      return hr;
    }
    SwitchCompoundItemService(1);
    return S_OK;
  });
}

HRESULT CKSSection::MakeLogonName(const OLECHAR* user, const OLECHAR* domain, HANDLE* callerToken) {
  *callerToken = nullptr;
  if (user) {
    if (!domain) return Error().Raise(E_INVALIDARG);
    BStr joined;
    const HRESULT hr = Error().JoinPath(domain, user, &joined);
    if (FAILED(hr)) return hr;
    logonName_ = std::move(joined);
    return S_OK;
  }
  BStr account;
  HRESULT hr = KsOpenCallerToken(callerToken);
  if (SUCCEEDED(hr)) hr = KsGetTokenAccountName(&Error(), *callerToken, account);
  if (FAILED(hr)) return Error().Raise(hr);
  if (account.Length() > kMaxLogonName) return Error().Raise(E_UNEXPECTED);
  logonName_ = std::move(account);
  return S_OK;
}

HRESULT CKSSection::AskUserDatabase() {
  void** made = reinterpret_cast<void**>(&userDatabase_);
  HRESULT hr = userDatabaseClass_
                    ? userDatabaseClass_->CreateInstance(IID_IICUserDB5, made)
                    : CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IICUserDB5, made);
  if (FAILED(hr)) return Error().Raise(hr);
  SHORT locked = 0;
  BStr user;
  hr = userDatabase_->CheckAccount(static_cast<IKSInternalSection*>(this), logonName_.Get(), &locked, &user);
  if (FAILED(hr)) return Error().TakeOver(hr, userDatabase_.Get());
  userName_ = std::move(user);
  if (locked) return Error().Raise(KSOM_E_USER_LOCKED_CANNOTCONNECTTODATASTORE, 0, logonName_.Get());
  return S_OK;
}

// The log-on transaction: at the present time, in mode 2, on the root context alone. It registers pending
// behaviours and makes a new vault's root object, and is committed only when every step in it succeeded.
// A vault this process saw prepared, while its behaviour list stays as it was then, has neither to make nor
// to register: the transaction then only loads the context path.
HRESULT CKSSection::RunLogonTransaction(IUnknown* coordinatorTransaction, bool readSwitch) {
  const bool prepare = !coordinatorTransaction && !IsKnownPrepared();
  HRESULT hr = BeginTransaction(nullptr, nullptr, nullptr, contextPath_.GetLevelCount(), contextPath_.GetLevelIds(), 2);
  if (FAILED(hr)) return hr;
  SwitchCompoundItemService(0);
  caching_ = true;
  if (prepare) hr = PrepareVault();
  if (SUCCEEDED(hr)) hr = LoadContextPath();
  // The root object is at hand here (LoadContextPath opened it): the switch costs only its meta store's read. Read
  // in this transaction, it is the committed switch as the open began.
  if (SUCCEEDED(hr) && readSwitch) security_->ReadRoleBasedSwitch(static_cast<IKSInternalSection*>(this));
  commit_ = SUCCEEDED(hr);
  const HRESULT ended = EndTransaction();
  if (SUCCEEDED(hr)) hr = ended;
  caching_ = false;
  // A log-on given its meta store made only the root object: the vault's own meta store and behaviours are still
  // to be prepared by a later log-on.
  if (SUCCEEDED(hr) && prepare && !externalMetaStore_) RememberPrepared();
  return hr;
}

bool CKSSection::IsKnownPrepared() {
  return KsPreparedVaults::IsPrepared(KsBehaviorRegistration::SettledMark(static_cast<IKSInternalSection*>(this)),
                                      sectionId_);
}

// Read after the commit: the mark of the behaviour list as the committed registration left it.
void CKSSection::RememberPrepared() {
  KsPreparedVaults::RememberPrepared(KsBehaviorRegistration::SettledMark(static_cast<IKSInternalSection*>(this)),
                                     sectionId_);
}

HRESULT CKSSection::PrepareVault() {
  const LONG switchSaved = switchToUserContext_;
  switchToUserContext_ = 0;
  HRESULT hr = S_OK;
  if (!externalMetaStore_) {
    ComPtr<CKSMetaStore> metaStore;
    metaStore.Attach(new CKSMetaStore(library_.Get()));
    ComPtr<IKSObject> root;
    hr = get_RootObject(&root);
    // A failure of the root keeps the section's own description: the meta store was not called and has none.
    if (SUCCEEDED(hr)) {
      hr = metaStore->OpenOrCreate(root.Get(), static_cast<IKSInternalSection*>(this));
      if (SUCCEEDED(hr)) hr = metaStore->RegisterBehaviors(FALSE);
      if (FAILED(hr)) Error().TakeOver(hr, static_cast<IKSMetaStore*>(metaStore.Get()));
    }
  }
  if (SUCCEEDED(hr)) {
    ComPtr<IKSObject> root;
    hr = get_RootObject(&root);
  }
  switchToUserContext_ = switchSaved;
  return hr;
}

// The caller must be allowed to view or edit the current context.
HRESULT CKSSection::CheckCallerMaySeeContext(HANDLE callerToken, bool switchRead) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = security_->EstablishIdentity(static_cast<IKSInternalSection*>(this), service.Get(), callerToken, nullptr,
                                    nullptr, switchRead);
  if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
  ComPtr<IKSItem> item;
  if (FAILED(hr = CurrentContextItem(&item))) return hr;
  // A vault whose root context was never made has no descriptor on it to refuse anyone.
  if (!item) return S_OK;
  DWORD mask = 0;
  hr = security_->GetEffectiveAccess(0, kKsOwnDescriptorKey, static_cast<IKSInternalSection*>(this), item.Get(), &mask);
  if (FAILED(hr)) return Error().TakeOver(hr, SecurityObject());
  return (mask & (kKsRightView | kKsRightEdit)) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

void CKSSection::FailOpen() {
  commit_ = false;
  if (open_) EndTransaction();
  database_.Reset();
  vaultName_ = BStr();
  fullName_ = BStr();
}

IUnknown* CKSSection::SecurityObject() const { return static_cast<IDispatch*>(security_.Get()); }

// ---- Lifecycle hooks

void CKSSection::OnRelease(LONG count) {
  if (count == 1 && cooperatingList_ && !coordinator_) DetachFromCooperatingList();
  CKSObjectCounter::OnRelease(count);
}

int CKSSection::MayDelete() {
  if (open_) {
    const HRESULT hr = EndTransaction();
    if (FAILED(hr)) ReportToErrorSink(hr);
  }
  database_.Reset();
  vaultName_ = BStr();
  fullName_ = BStr();
  return 1;
}

void CKSSection::OnAddConnection(LONG count) {
  if (!caching_ && openMode_ == 2) caching_ = ReadCacheObjectsOption();
  CKSObjectCounter::OnAddConnection(count);
}

void CKSSection::OnLastConnectionReleased() {
  caching_ = false;
  NextReadEpoch();
  running_->Flush();
  CKSObjectCounter::OnLastConnectionReleased();
}

// A failure no caller can receive goes to the creator's error sink; an exception of the sink is E_FAIL.
void CKSSection::ReportToErrorSink(HRESULT hr) {
  if (!errorSink_) return;
  BStr source;
  BStr description;
  BStr helpFile;
  DWORD context = 0;
  Error().GetSource(&source);
  Error().GetDescription(&description);
  Error().GetHelpFile(&helpFile);
  Error().GetHelpContext(&context);
  const HRESULT sunk = CvComBoundary([&] {
    return errorSink_->OnAsyncError(hr, source.Get(), description.Get(), helpFile.Get(), context);
  });
  if (FAILED(sunk)) Error().TakeOver(sunk, errorSink_.Get());
}

// ---- Identity and names

HRESULT CKSSection::RequireOpen() { return open_ ? S_OK : Error().Raise(KSOM_E_NOTCONNECTED); }

HRESULT CKSSection::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!open_ || !vaultName_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  *name = vaultName_.Copy();
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::get_FullName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!open_ || !vaultName_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!fullName_.Get()) {
    BStr address;
    const HRESULT hr = dataStore_->get_Address(&address);
    if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
    fullName_ = BStr(std::u16string(address.View()) + u"\\" + std::u16string(vaultName_.View()));
  }
  *name = fullName_.Copy();
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::get_DataStore(IKSExtendedDataStore2** dataStore) {
  if (!dataStore) return Error().Raise(E_INVALIDARG);
  return dataStore_.CopyTo(dataStore);
}

HRESULT CKSSection::get_DataStoreName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!dataStore_) return Error().Raise(KSOM_E_NOTCONNECTED);
  const HRESULT hr = dataStore_->get_Name(name);
  return FAILED(hr) ? Error().TakeOver(hr, dataStore_.Get()) : hr;
}

HRESULT CKSSection::get_User(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!userName_.Get()) return Error().Raise(E_FAIL);
  *name = userName_.Copy();
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::get_LoginName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!logonName_.Get()) return Error().Raise(E_FAIL);
  *name = logonName_.Copy();
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::get_SessionId(GUID* sessionId) {
  if (!sessionId) return Error().Raise(E_INVALIDARG);
  *sessionId = sessionId_;
  return S_OK;
}

HRESULT CKSSection::get_Database(IKSDataServer** database) {
  if (!database) return Error().Raise(E_INVALIDARG);
  *database = nullptr;
  return database_ ? database_.CopyTo(database) : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSSection::get_IsOpening(LONG* opening) {
  if (!opening) return Error().Raise(E_INVALIDARG);
  *opening = opening_ ? 1 : 0;
  return S_OK;
}

HRESULT CKSSection::get_OpenMode(LONG* mode) {
  if (!mode) return Error().Raise(E_INVALIDARG);
  *mode = openMode_;
  return S_OK;
}

HRESULT CKSSection::GetIdPrefix(SHORT* sectionNumber, BYTE* dataStoreId) {
  if (!sectionNumber) return Error().Raise(E_INVALIDARG);
  std::memcpy(sectionNumber, number_.bytes, 2);
  if (!dataStoreId) return S_OK;
  KSDataStoreId store{};
  const HRESULT hr = dataStore_ ? dataStore_->get_DataStoreId(&store) : E_UNEXPECTED;
  if (FAILED(hr)) return dataStore_ ? Error().TakeOver(hr, dataStore_.Get()) : Error().Raise(hr);
  std::memcpy(dataStoreId, store.bytes, 6);
  return S_OK;
}

HRESULT CKSSection::put_SectionOptions(LONG options) {
  options_ = options;
  return S_OK;
}

HRESULT CKSSection::get_SectionOptions(LONG* options) {
  if (!options) return Error().Raise(E_INVALIDARG);
  *options = options_;
  return S_OK;
}

HRESULT CKSSection::get_RootWasCreated(LONG* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = rootWasCreated_ ? 1 : 0;
  return S_OK;
}

HRESULT CKSSection::put_SessionIdentification(BSTR text) {
  if (!text || !*text) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  hr = service->SetIdentification(text);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  sessionIdentification_ = BStr(text);
  return S_OK;
}

HRESULT CKSSection::get_SessionIdentification(BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = sessionIdentification_.Get() ? sessionIdentification_.Copy() : SysAllocString(u"");
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::OnAsyncError(HRESULT hr, BSTR source, BSTR description, BSTR helpFile, DWORD helpContext) {
  if (!errorSink_) return S_OK;
  return CvComBoundary([&] { return errorSink_->OnAsyncError(hr, source, description, helpFile, helpContext); });
}

// ---- Transactions

HRESULT CKSSection::BeginTransaction(IKSSection* coordinator, IUnknown* coordinatorTransaction, const VARIANT* moment,
                                     LONG levelCount, const GUID* levelIds, LONG openMode) {
  NextReadEpoch();
  if (!database_ || open_) return Error().Raise(E_UNEXPECTED);
  commit_ = false;
  std::vector<GUID> levels(levelIds, levelIds + levelCount);
  VariantValue givenMoment;
  if (moment) VariantCopy(givenMoment.Ptr(), moment);
  ComPtr<IUnknown> begun;
  HRESULT hr = S_OK;
  if (coordinatorTransaction) {
    hr = database_->JoinTransaction(coordinatorTransaction, moment ? givenMoment.Ptr() : nullptr, levelCount,
                                    levels.data(), &begun);
    if (FAILED(hr)) return Error().TakeOver(hr, database_.Get());
    if (FAILED(hr = Error().Ask(begun.Get(), IID_IKSTransaction, &transaction_))) return hr;
    coordinator_ = coordinator;
  } else {
    KSDataStoreId store{};
    hr = dataStore_->get_DataStoreId(&store);
    if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
    GUID kind = KsSessionKindId(store);
    GUID section = sectionId_;
    hr = database_->BeginTransaction(moment ? givenMoment.Ptr() : nullptr, &kind, &section, levelCount,
                                     levels.data(), openMode, &begun);
    if (hr == KSCI_E_MOMENTINFUTURE) return Error().Raise(KSOM_E_CANNOTSEEFUTURE);
    if (FAILED(hr)) return Error().TakeOver(hr, database_.Get());
    if (FAILED(hr = Error().Ask(begun.Get(), IID_IKSTransaction, &transaction_))) return hr;
    hr = transaction_->Start();
    if (FAILED(hr)) {
      Error().TakeOver(hr, transaction_.Get());
      transaction_.Reset();
      return hr;
    }
  }
  open_ = true;
  hr = CheckMoment(moment);
  if (FAILED(hr)) {
    commit_ = false;
    EndTransaction();
  }
  return hr;
}

// A moment in the past may not lie before the history removed from the current context, nor before the vault
// existed.
HRESULT CKSSection::CheckMoment(const VARIANT* moment) {
  if (!moment || moment->vt == VT_EMPTY || moment->vt == VT_NULL) return S_OK;
  VariantValue date;
  if (FAILED(VariantChangeType(date.Ptr(), moment, 0, VT_DATE))) return Error().Raise(E_INVALIDARG);
  DATE removed = 0;
  HRESULT hr = PresentRemovedHistoryDate(&removed);
  if (FAILED(hr)) return hr;
  if (removed != 0) return date.Get().date < removed ? Error().Raise(KSOM_E_HISTORYREMOVED) : S_OK;
  // Seen at a moment before the data store existed, its root item is missing: nothing existed then.
  DATE created = 0;
  hr = get_CreationDate(&created);
  if (hr == KSCI_E_NOOBJECT) return Error().Raise(KSOM_E_SECTIONDIDNOTEXIST);
  if (FAILED(hr)) return hr;
  return date.Get().date < created ? Error().Raise(KSOM_E_SECTIONDIDNOTEXIST) : S_OK;
}

// "_REMOVEDHISTORY" of the current context item; 0 when it is empty or the vault has no context item yet.
HRESULT CKSSection::RemovedHistoryDate(DATE* removed) {
  *removed = 0;
  ComPtr<IKSItem> item;
  HRESULT hr = CurrentContextItem(&item);
  if (FAILED(hr) || !item) return hr;
  VariantValue value;
  hr = item->GetAttribute(BStr(u"_REMOVEDHISTORY").Get(), 0, nullptr, &value);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  if (value.Type() == VT_DATE) *removed = value.Get().date;
  return S_OK;
}

// The date of the link that enters the vault below its data store's root.
HRESULT CKSSection::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = 0;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  KSDataStoreId store{};
  if (FAILED(hr = dataStore_->get_DataStoreId(&store))) return Error().TakeOver(hr, dataStore_.Get());
  ComPtr<IKSItem> root;
  hr = service->OpenItem(KsSectionScopedId(kKsDataStoreRootClass, KSSectionNumber{}, store), &root);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  GUID role = kKsSectionLink;
  ComPtr<IEnumKSLINK> links;
  hr = root->EnumChildren(&role, 1, 1, 0, nullptr, &links);
  if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
  int found = 0;
  for (;;) {
    KSLINK link{};
    ULONG fetched = 0;
    hr = links->Next(1, &link, &fetched);
    if (FAILED(hr)) return Error().TakeOver(hr, links.Get());
    if (fetched == 0) break;
    if (link.childId != sectionId_) continue;
    ++found;
    *created = link.created;
  }
  return found == 1 ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSSection::EndTransaction() {
  NextReadEpoch();
  contextItem_.Reset();
  if (!transaction_) {
    changedIds_.clear();
    open_ = false;
    return S_OK;
  }
  SwitchCompoundItemService(0);
  running_->Flush();
  HRESULT hr = S_OK;
  if (coordinator_) {
    LONG revoked = 0;
    hr = coordinator_->get_IsRevoked(&revoked);
    if (FAILED(hr)) {
      Error().TakeOver(hr, coordinator_.Get());
    } else if (!revoked) {
      hr = transaction_->Complete();
      if (FAILED(hr)) Error().TakeOver(hr, transaction_.Get());
    }
  } else {
    // Abort after Commit revokes the transaction: it is rolled back, not committed.
    const bool commit = commit_ && !revoked_;
    hr = commit ? CommitTransaction() : Error().TakeOverFailure(transaction_->Abort(), transaction_.Get());
    NotifyEndOfTransaction(commit && SUCCEEDED(hr));
  }
  nameClaims_.Clear();
  // Class facts: what this transaction's writes made the process forget is forgotten once more now that they
  // are committed or gone, so that no other section keeps a value read before (joined work: at the
  // coordinator's end).
  KsEndClassFactsTransaction(static_cast<IKSInternalSection*>(this), coordinator_.Get());
  // A joined transaction's changes are the coordinator's to announce (AddChangedId hands them over as they
  // come); the list ends with the transaction.
  changedIds_.clear();
  if (FAILED(hr)) hr = Error().Raise(KSOM_E_CANNOTCLOSESESSION, 1);
  compoundItemService_.Reset();
  itemService_.Reset();
  streamService_.Reset();
  idService_.Reset();
  transaction_.Reset();
  coordinator_.Reset();
  open_ = false;
  return hr;
}

HRESULT CKSSection::Abort() {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  NextReadEpoch();
  if (coordinator_) {
    hr = coordinator_->Abort();
    return FAILED(hr) ? Error().TakeOver(hr, coordinator_.Get()) : hr;
  }
  revoked_ = true;
  commit_ = false;
  return S_OK;
}

HRESULT CKSSection::Commit() {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  NextReadEpoch();
  if (coordinator_) {
    hr = coordinator_->Commit();
    return FAILED(hr) ? Error().TakeOver(hr, coordinator_.Get()) : hr;
  }
  if (revoked_) return Error().Raise(KSOM_E_REVOKED);
  bool passed = true;
  if (FAILED(hr = CheckCreatedDocuments(&passed))) return hr;
  if (!passed) return Error().Raise(KSOM_E_CANNOTCOMMIT);
  commit_ = true;
  return AskAuditTrailToCommit();
}

// An audit trail without the commit check lets every commit pass; one with it refuses a commit by failing the
// check, and the section then ends its transaction by abort unless a later Commit passes.
HRESULT CKSSection::AskAuditTrailToCommit() {
  if (!auditTrail_) return S_OK;
  ComPtr<IKSAuditTrailCommitCheck> check;
  if (FAILED(auditTrail_->QueryInterface(IID_IKSAuditTrailCommitCheck, reinterpret_cast<void**>(&check)))) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  const HRESULT hr = check->CheckCommit();
  if (SUCCEEDED(hr)) return S_OK;
  commit_ = false;
  Error().TakeOver(hr, check.Get());
  return Error().Raise(KSOM_E_CANNOTCOMMIT, 1);
}

HRESULT CKSSection::get_IsRevoked(LONG* revoked) {
  if (!revoked) return Error().Raise(E_INVALIDARG);
  *revoked = 0;
  if (coordinator_) {
    const HRESULT hr = coordinator_->get_IsRevoked(revoked);
    return FAILED(hr) ? Error().TakeOver(hr, coordinator_.Get()) : hr;
  }
  *revoked = revoked_ ? 1 : 0;
  return S_OK;
}

HRESULT CKSSection::get_TransactionRevoked(LONG* revoked) {
  if (!revoked) return Error().Raise(E_INVALIDARG);
  *revoked = 0;
  if (!coordinator_) {
    *revoked = revoked_ ? 1 : 0;
    return S_OK;
  }
  ComPtr<IKSCooperatingSection> cooperating;
  HRESULT hr = Error().Ask(coordinator_.Get(), IID_IKSCooperatingSection, &cooperating);
  if (SUCCEEDED(hr)) hr = cooperating->get_TransactionRevoked(revoked);
  return FAILED(hr) && cooperating ? Error().TakeOver(hr, cooperating.Get()) : hr;
}

// Every record not yet checked is tested, all of them even after a failure.
HRESULT CKSSection::CheckCreatedDocuments(bool* passed) {
  *passed = true;
  for (CreatedDocument& record : createdDocuments_) {
    if (record.skip || record.checked) continue;
    bool one = true;
    const HRESULT hr = CheckCreatedDocument(record, &one);
    if (FAILED(hr)) return hr;
    if (!one) *passed = false;
  }
  return S_OK;
}

HRESULT CKSSection::CheckCreatedDocument(CreatedDocument& record, bool* passed) {
  *passed = true;
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> item;
  hr = service->OpenItem(record.id, &item);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  std::vector<GUID> levels(contextPath_.GetLevelIds(), contextPath_.GetLevelIds() + contextPath_.GetLevelCount());
  LONG live = 0;
  hr = item->Presence(kKsVersionLink, 1, static_cast<LONG>(levels.size()), levels.data(), &live);
  if (FAILED(hr) || !live) {
    Error().ClearErrorInfo();
    record.checked = FAILED(hr) ? 1 : record.checked;
    return S_OK;
  }
  GUID role = kKsDocumentContainmentLink;
  LONG parents = 0;
  hr = item->CountParentLinks(&role, 1, 1, static_cast<LONG>(levels.size()), levels.data(), &parents);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  if (parents != 0) {
    record.checked = 1;
    return S_OK;
  }
  *passed = false;
  return S_OK;
}

void CKSSection::SwitchCompoundItemService(LONG value) {
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(get_CompoundItemService(&service))) return;
  const HRESULT hr = service->Switch(value);
  if (FAILED(hr)) Error().TakeOver(hr, service.Get());
}

// ---- Cooperating sections

HRESULT CKSSection::MakeCooperatingList(ComPtr<IUnknown>& list) {
  ComPtr<CKSCooperatingSectionsList> made;
  HRESULT hr = CKSCooperatingSectionsList::CreateInstance(Error(), server_.Get(), errorSink_.Get(), made);
  if (FAILED(hr)) return hr;
  ComPtr<IKSCooperatingSectionWrapper> wrapper;
  hr = CreateCooperatingWrapper(Error(), static_cast<IKSCooperatingSection*>(this), &wrapper);
  if (FAILED(hr)) return hr;
  hr = made->AddSection(wrapper.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSCooperatingSectionsList*>(made.Get()));
  list = ComPtr<IUnknown>(static_cast<IKSCooperatingSectionsList*>(made.Get()));
  return S_OK;
}

HRESULT CKSSection::CreateCooperatingWrapper(CKSError& callerError, IKSCooperatingSection* section,
                                             IKSCooperatingSectionWrapper** out) {
  return CKSCooperatingSectionWrapper::CreateInstance(callerError, section, out);
}

HRESULT CKSSection::get_CooperatingSectionsList(IUnknown** list) {
  if (!list) return Error().Raise(E_INVALIDARG);
  *list = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (!cooperatingList_) {
    ComPtr<IUnknown> made;
    if (FAILED(hr = MakeCooperatingList(made))) return hr;
    cooperatingList_ = std::move(made);
  }
  return cooperatingList_.CopyTo(list);
}

HRESULT CKSSection::put_CooperatingSectionsList(IUnknown* list) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<IKSCooperatingSectionsList> given;
  if (!list) return Error().Raise(E_INVALIDARG);
  if (FAILED(hr = Error().Ask(list, IID_IKSCooperatingSectionsList, &given))) return hr;
  if (cooperatingList_) {
    ComPtr<IKSCooperatingSectionsList> own;
    if (FAILED(hr = Error().Ask(cooperatingList_.Get(), IID_IKSCooperatingSectionsList, &own))) return hr;
    GUID ownId{};
    GUID givenId{};
    own->get_ListId(&ownId);
    given->get_ListId(&givenId);
    if (ownId == givenId) return S_OK;
    hr = given->MergeList(own.Get());
    return FAILED(hr) ? Error().TakeOver(hr, given.Get()) : hr;
  }
  ComPtr<IKSCooperatingSectionWrapper> wrapper;
  if (FAILED(hr = CreateCooperatingWrapper(Error(), static_cast<IKSCooperatingSection*>(this), &wrapper))) return hr;
  hr = given->AddSection(wrapper.Get());
  if (FAILED(hr)) return Error().TakeOver(hr, given.Get());
  cooperatingList_ = ComPtr<IUnknown>(list);
  return S_OK;
}

HRESULT CKSSection::SetCooperatingSectionsList(IUnknown* list) {
  const HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  cooperatingList_ = ComPtr<IUnknown>(list);
  return S_OK;
}

// The list re-attaches a member that had let go of it. A list still kept is released, never leaked.
HRESULT CKSSection::AttachCooperatingSectionsList(IUnknown* list) { return SetCooperatingSectionsList(list); }

void CKSSection::DetachFromCooperatingList() {
  ComPtr<IUnknown> held = std::move(cooperatingList_);
  ComPtr<IKSCooperatingSectionsList> list;
  if (FAILED(held->QueryInterface(IID_IKSCooperatingSectionsList, reinterpret_cast<void**>(&list)))) return;
  const HRESULT hr = list->SectionFinished(static_cast<IKSInternalSection*>(this), revoked_ ? 1 : 0);
  if (FAILED(hr)) {
    Error().TakeOver(hr, list.Get());
    ReportToErrorSink(hr);
  }
}

HRESULT CKSSection::Cooperate(IKSSection* other) {
  if (!other) return Error().Raise(E_INVALIDARG);
  if (coordinator_) {
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(coordinator_.Get(), IID_IKSExtendedSection, &extended);
    if (SUCCEEDED(hr)) hr = extended->Cooperate(other);
    return FAILED(hr) && extended ? Error().TakeOver(hr, extended.Get()) : hr;
  }
  BStr otherName;
  HRESULT hr = other->get_FullName(&otherName);
  if (FAILED(hr)) return Error().TakeOver(hr, other);
  ComPtr<IKSCooperatingSection> cooperating;
  if (FAILED(hr = Error().Ask(other, IID_IKSCooperatingSection, &cooperating))) return hr;
  if (cooperatingList_) {
    hr = cooperating->put_CooperatingSectionsList(cooperatingList_.Get());
    if (FAILED(hr)) Error().TakeOver(hr, cooperating.Get());
  } else {
    ComPtr<IUnknown> list;
    hr = cooperating->get_CooperatingSectionsList(&list);
    if (FAILED(hr)) Error().TakeOver(hr, cooperating.Get());
    ComPtr<IKSCooperatingSectionsList> theirs;
    if (SUCCEEDED(hr)) hr = Error().Ask(list.Get(), IID_IKSCooperatingSectionsList, &theirs);
    ComPtr<IKSCooperatingSectionWrapper> wrapper;
    if (SUCCEEDED(hr)) hr = CreateCooperatingWrapper(Error(), static_cast<IKSCooperatingSection*>(this), &wrapper);
    if (SUCCEEDED(hr)) {
      hr = theirs->AddSection(wrapper.Get());
      if (FAILED(hr)) Error().TakeOver(hr, theirs.Get());
    }
    if (SUCCEEDED(hr)) cooperatingList_ = std::move(list);
  }
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTCOOPERATEWITHSECTION, 1, otherName.Get()) : S_OK;
}

// ---- Object IDs and engine services

HRESULT CKSSection::IdFromString(LPCOLESTR text, GUID* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = GUID_NULL;
  if (!text) return Error().Raise(E_INVALIDARG);
  const std::u16string given(text);
  if (given.empty()) return S_OK;
  if (given.size() == kIdTextLength && given.front() == u'{' && given.back() == u'}' &&
      SUCCEEDED(CLSIDFromString(text, id))) {
    return S_OK;
  }
  *id = GUID_NULL;
  const std::u16string shown = given.size() > kInsertLimit ? given.substr(0, kInsertCut) + u"..." : given;
  return Error().Raise(KSOM_E_INVALIDLONGID, 0, shown.c_str());
}

HRESULT CKSSection::IdToString(REFGUID id, BSTR* text) { return GuidToString(id, text); }

HRESULT CKSSection::GuidFromString(LPCOLESTR text, GUID* value) {
  if (!text || !value) return Error().Raise(E_INVALIDARG);
  *value = GUID_NULL;
  if (!*text) return S_OK;
  return CLSIDFromString(text, value);
}

HRESULT CKSSection::GuidToString(REFGUID value, BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  LPOLESTR made = nullptr;
  const HRESULT hr = StringFromCLSID(value, &made);
  if (FAILED(hr)) return Error().Raise(hr);
  *text = SysAllocString(made);
  CoTaskMemFree(made);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

// A service of the open engine transaction by its ID, kept until the transaction ends.
HRESULT CKSSection::GetService(REFGUID serviceId, REFIID iid, void** out) {
  if (!open_ || !transaction_) return Error().Raise(KSOM_E_NOTCONNECTED);
  ComPtr<IKSServiceProvider> services;
  HRESULT hr = Error().Ask(transaction_.Get(), IID_IKSServiceProvider, &services);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> service;
  hr = services->GetService(serviceId, &service);
  if (FAILED(hr)) return Error().TakeOver(hr, services.Get());
  if (!service) return E_NOINTERFACE;
  return Error().Ask(service.Get(), iid, reinterpret_cast<IUnknown**>(out));
}

HRESULT CKSSection::get_CompoundItemService(IKSCompoundItemService** service) {
  if (!service) return Error().Raise(E_INVALIDARG);
  *service = nullptr;
  if (!compoundItemService_) {
    if (!open_) return Error().Raise(KSOM_E_NOTCONNECTED);
    if (FAILED(GetService(IID_IKSCompoundItemService, IID_IKSCompoundItemService,
                          reinterpret_cast<void**>(&compoundItemService_)))) {
      compoundItemService_.Reset();
      return Error().Raise(KSOM_E_NOCISERVICE, 1);
    }
  }
  return compoundItemService_.CopyTo(service);
}

HRESULT CKSSection::get_ItemService(IKSItemCopyService** service) {
  if (!service) return Error().Raise(E_INVALIDARG);
  *service = nullptr;
  if (!itemService_) {
    ComPtr<IKSCompoundItemService> compound;
    HRESULT hr = get_CompoundItemService(&compound);
    if (FAILED(hr)) return hr;
    hr = transaction_->QueryInterface(IID_IKSItemCopyService, reinterpret_cast<void**>(&itemService_));
    if (FAILED(hr) || !itemService_) {
      itemService_.Reset();
      Error().TakeOver(FAILED(hr) ? hr : E_NOINTERFACE, transaction_.Get());
      return Error().Raise(KSOM_E_NOITEMSERVICE, 1);
    }
  }
  return itemService_.CopyTo(service);
}

HRESULT CKSSection::get_StreamService(IKSStreamService** service) {
  if (!service) return Error().Raise(E_INVALIDARG);
  *service = nullptr;
  if (!streamService_) {
    if (!open_) return Error().Raise(KSOM_E_NOTCONNECTED);
    if (FAILED(GetService(IID_IKSStreamService, IID_IKSStreamService, reinterpret_cast<void**>(&streamService_)))) {
      streamService_.Reset();
      return Error().Raise(KSOM_E_NOSSSERVICE, 1);
    }
  }
  return streamService_.CopyTo(service);
}

HRESULT CKSSection::NewObjectId(GUID* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = GUID_NULL;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (!idService_ &&
      FAILED(GetService(IID_IKSIdService, IID_IKSIdService, reinterpret_cast<void**>(&idService_)))) {
    idService_.Reset();
    Error().Raise(KSOM_E_NOIDSERVICE, 1);
    return Error().Raise(KSOM_E_CANNOTCREATEID, 1);
  }
  hr = dataStore_->CreateObjectId(idService_.Get(), &number_, id);
  if (FAILED(hr)) {
    Error().TakeOver(hr, dataStore_.Get());
    return Error().Raise(KSOM_E_CANNOTCREATEID, 1);
  }
  return S_OK;
}

HRESULT CKSSection::CheckObjectOfSection(REFGUID id, LONG* foreign) {
  if (!foreign) return Error().Raise(E_INVALIDARG);
  *foreign = 0;
  if (coordinator_) {
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(coordinator_.Get(), IID_IKSExtendedSection, &extended);
    if (SUCCEEDED(hr)) hr = extended->CheckObjectOfSection(id, foreign);
    return FAILED(hr) && extended ? Error().TakeOver(hr, extended.Get()) : hr;
  }
  LONG own = 0;
  const HRESULT hr = dataStore_->IsOwnObjectId(id, &own);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  *foreign = own ? 0 : 1;
  const bool sameNumber = std::memcmp(reinterpret_cast<const BYTE*>(&id) + 8, number_.bytes, 2) == 0;
  return own && sameNumber ? S_OK : Error().Raise(KSOM_E_OBJECTFROMDIFFERENTSECTION);
}

HRESULT CKSSection::FlushObjectCache() {
  NextReadEpoch();
  return running_->Flush();
}

HRESULT CKSSection::CacheKeyedObject(REFGUID id, REFGUID key, IUnknown* object) {
  if (!caching_) return S_OK;
  const HRESULT hr = running_->AddKeyed(id, key, object);
  if (FAILED(hr)) Error().AssignFrom(running_->Error());
  return hr;
}

HRESULT CKSSection::FindKeyedObject(REFGUID id, REFGUID key, IUnknown** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  return running_->FindKeyed(id, key, object);
}

HRESULT CKSSection::FindCachedObject(REFGUID id, IUnknown** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  return running_->Find(id, reinterpret_cast<IKSObject**>(object));
}

// The engine item of the current context, fetched on first use.
HRESULT CKSSection::CurrentContextItem(IKSItem** item) {
  *item = nullptr;
  if (!contextItem_) {
    ComPtr<IKSCompoundItemService> service;
    HRESULT hr = get_CompoundItemService(&service);
    if (FAILED(hr)) return hr;
    if (contextPath_.GetLevelCount() == 0) return Error().Raise(E_UNEXPECTED);
    hr = service->OpenItem(CurrentContextId(), &contextItem_);
    if (hr == KSCI_E_NOOBJECT) {
      // A vault whose root context was never made has no context item yet.
      Error().ClearErrorInfo();
      return S_FALSE;
    }
    if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  }
  return contextItem_.CopyTo(item);
}

// The current context's item as the owner the objects the section binds read the context's descriptor from; none
// while the vault has no context item yet. One owner serves every bind under one read key: it keeps the
// context's secondary descriptor.
HRESULT CKSSection::CurrentContextObject(ComPtr<IUnknown>& context) {
  context.Reset();
  const KsSectionReadKey key = ReadKey();
  if (IUnknown* kept = readCache_.ContextOwner(key)) {
    context = kept;
    return S_OK;
  }
  ComPtr<IKSItem> item;
  HRESULT hr = CurrentContextItem(&item);
  if (FAILED(hr) || !item) return FAILED(hr) ? hr : S_OK;
  hr = CKSContextItemOwner::CreateInstance(item.Get(), security_.Get(), &context);
  if (FAILED(hr)) return Error().Raise(hr);
  readCache_.KeepContextOwner(key, context.Get());
  return S_OK;
}

HRESULT CKSSection::EnsureSectionItem(GUID* itemId) {
  KSDataStoreId store{};
  HRESULT hr = dataStore_->get_DataStoreId(&store);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  *itemId = KsSectionItemId(number_, store);
  if (sectionItemPresent_) return S_OK;
  ComPtr<IKSCompoundItemService> service;
  if (FAILED(hr = get_CompoundItemService(&service))) return hr;
  ComPtr<IKSItem> item;
  hr = service->OpenItem(*itemId, &item);
  if (SUCCEEDED(hr)) {
    sectionItemPresent_ = true;
    return S_OK;
  }
  if (hr != KSCI_E_NOOBJECT) return Error().TakeOver(hr, service.Get());
  Error().ClearErrorInfo();
  ComPtr<IKSItem> root;
  hr = service->OpenItem(sectionId_, &root);
  if (hr == KSCI_E_NOOBJECT) {
    Error().ClearErrorInfo();
    return S_OK;
  }
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  hr = service->CreateItem(*itemId, GUID_NULL, &item);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  GUID level = sectionId_;
  hr = root->AddLink(nullptr, *itemId, kSectionItemLink, 0xFFFF, 1, &level, 7);
  if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
  sectionItemPresent_ = true;
  return S_OK;
}

// ---- Objects through the section

HRESULT CKSSection::OpenObject(REFGUID id, IKSObject** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if (IsNullId(id)) return Error().Raise(E_INVALIDARG);
  return OpenObjectById(id, true, object);
}

HRESULT CKSSection::OpenObjectById(REFGUID id, bool applyStartContext, IKSObject** object) {
  HRESULT hr = Error().Guard([&]() -> HRESULT {
    LONG own = 0;
    HRESULT result = dataStore_->IsOwnObjectId(id, &own);
    if (FAILED(result)) return Error().TakeOver(result, dataStore_.Get());
    if (!own || std::memcmp(reinterpret_cast<const BYTE*>(&id) + 8, number_.bytes, 2) != 0) {
      return Error().Raise(KSOM_E_OBJECTFROMDIFFERENTSECTION);
    }
    if (running_->Find(id, object) == S_OK) return S_OK;
    return BindOpenedObject(id, applyStartContext, object);
  });
  if (FAILED(hr) && hr != E_ACCESSDENIED && hr != KSOM_E_OBJECTWASDELETED) {
    hr = Error().Raise(KSOM_E_CANNOTGETOBJECT, 1);
  }
  return hr;
}

HRESULT CKSSection::DeriveObject(REFGUID id, IKSObject** object) {
  if (!object) return Error().Raise(E_POINTER);
  *object = nullptr;
  ComPtr<IKSObject> opened;
  HRESULT hr = OpenObject(id, &opened);
  if (FAILED(hr)) return hr;
  // The object's derive operation (its update check, with no option value) hands out no object: its refusal is
  // the answer, and a success would leave nothing to return, which must not pass as one.
  hr = opened->CheckUpdatable(0, 0, 0);
  if (FAILED(hr)) return Error().TakeOver(hr, opened.Get());
  return Error().Raise(E_UNEXPECTED);
}

HRESULT CKSSection::CreateObjectWithId(REFGUID id, REFGUID classId, LONG flags, IKSObject** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  if ((flags & 0x10) && contextPath_.GetLevelCount() < 2) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  if (FAILED(hr = CheckClassAllowsCreation(classId))) return hr;
  if (FAILED(hr = CheckConfigurationClass(classId))) return hr;
  GUID sectionItem{};
  if (FAILED(hr = EnsureSectionItem(&sectionItem))) return hr;
  return BindCreatedObject(id, classId, flags, sectionItem, object);
}

HRESULT CKSSection::CreateObjectEx(REFGUID classId, LONG flags, IKSObject** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  GUID id{};
  const HRESULT hr = NewObjectId(&id);
  return FAILED(hr) ? hr : CreateObjectWithId(id, classId, flags, object);
}

// The class must grant creation (0x8000) when its class object can be opened. The outcome (allowed, or refused
// for want of the right) is kept per class under the read key; the class item is watched first, so that a
// descriptor written on it ends the key.
HRESULT CKSSection::CheckClassAllowsCreation(REFGUID classId) {
  const bool watched = security_ && SUCCEEDED(security_->WatchItem(classId));
  const KsSectionReadKey key = ReadKey();
  const HRESULT kept = readCache_.CreationOutcome(key, classId);
  if (kept == S_OK) return S_OK;
  if (kept == E_ACCESSDENIED) return Error().Raise(E_ACCESSDENIED);
  bool tested = false;
  const HRESULT hr = CheckClassRight(classId, &tested);
  if (watched && tested) readCache_.KeepCreationOutcome(key, classId, hr);
  return hr;
}

// *tested: the outcome is the class's rights word's; a class object that cannot be opened, or whose rights cannot
// be had, answers without it.
HRESULT CKSSection::CheckClassRight(REFGUID classId, bool* tested) {
  *tested = false;
  ComPtr<IKSClass> cls;
  HRESULT hr = OpenClass(classId, &cls);
  if (hr == S_FALSE) return S_OK;
  if (FAILED(hr)) return hr;
  LONG rights = 0;
  hr = cls->get_AccessMask(&rights);
  if (FAILED(hr)) return Error().TakeOver(hr, cls.Get());
  *tested = true;
  return (rights & 0x8000) ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSSection::CreateObject(IDispatch* classObject, LONG inContext, IKSObject** object) {
  if (!classObject || !object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  GUID id{};
  HRESULT hr = NewObjectId(&id);
  if (FAILED(hr)) return Error().Raise(KSOM_E_CANNOTCREATEOBJECT, 1);
  GUID classId{};
  if (FAILED(hr = ClassIdOfWrapper(classObject, &classId))) return hr;
  if (FAILED(hr = CreateFromClassWrapper(classObject, id, inContext ? 0x10 : 0, object))) return hr;
  return RememberCreatedDocument(classId, *object);
}

HRESULT CKSSection::CreateObjectOfClass(IDispatch* classObject, IKSObject** object) {
  if (!classObject || !object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  GUID id{};
  const HRESULT hr = NewObjectId(&id);
  if (FAILED(hr)) return Error().Raise(KSOM_E_CANNOTCREATEOBJECT, 1);
  return CreateFromClassWrapper(classObject, id, 0x300, object);
}

HRESULT CKSSection::CreateFromClassWrapper(IDispatch* classObject, REFGUID id, LONG flags, IKSObject** object) {
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  GUID classId{};
  if (FAILED(hr = ClassIdOfWrapper(classObject, &classId))) return hr;
  LONG foreign = 0;
  if (FAILED(hr = CheckObjectOfSection(classId, &foreign))) return hr;
  return CreateObjectWithId(id, classId, flags, object);
}

// The ID of the class object a class wrapper is bound to (not the wrapper's own class ID).
HRESULT CKSSection::ClassIdOfWrapper(IDispatch* classObject, GUID* classId) {
  HRESULT hr = S_OK;
  ComPtr<IPersistKSObject> persist;
  if (FAILED(hr = Error().Ask(classObject, IID_IPersistKSObject, &persist))) return hr;
  ComPtr<IUnknown> persistent;
  hr = persist->GetPersistentObject(&persistent);
  if (FAILED(hr)) return Error().TakeOver(hr, persist.Get());
  ComPtr<IKSObject> classItem;
  if (FAILED(hr = Error().Ask(persistent.Get(), IID_IKSObject, &classItem))) return hr;
  hr = classItem->GetID(classId);
  return FAILED(hr) ? Error().TakeOver(hr, classItem.Get()) : S_OK;
}

// A new object of a document class (one that carries the document-class link) is checked at commit for its
// parent folder.
HRESULT CKSSection::RememberCreatedDocument(REFGUID classId, IKSObject* object) {
  ComPtr<IKSCompoundItemService> service;
  HRESULT hr = get_CompoundItemService(&service);
  if (FAILED(hr)) return hr;
  ComPtr<IKSItem> classItem;
  hr = service->OpenItem(classId, &classItem);
  if (FAILED(hr)) return Error().TakeOver(hr, service.Get());
  GUID role = kKsDocumentClassLink;
  LONG links = 0;
  hr = classItem->CountChildLinks(&role, 1, 1, contextPath_.GetLevelCount(),
                                  const_cast<GUID*>(contextPath_.GetLevelIds()), &links);
  if (FAILED(hr)) return Error().TakeOver(hr, classItem.Get());
  if (links == 0) return S_OK;
  GUID id{};
  if (FAILED(hr = object->GetID(&id))) return Error().TakeOver(hr, object);
  return CvComBoundary([&] {
    if (createdDocuments_.size() == createdDocuments_.capacity()) {
      createdDocuments_.reserve(createdDocuments_.size() + kCreatedDocumentsGrowth);
    }
    createdDocuments_.push_back({id, 0, 0});
    return S_OK;
  }, E_OUTOFMEMORY);
}

HRESULT CKSSection::get_MetaStore(IKSMetaStore** metaStore) {
  if (!metaStore) return Error().Raise(E_INVALIDARG);
  *metaStore = nullptr;
  if (externalMetaStore_) return externalMetaStore_.CopyTo(metaStore);
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  hr = Error().Guard([&]() -> HRESULT {
    ComPtr<CKSMetaStore> made;
    made.Attach(new CKSMetaStore(library_.Get()));
    ComPtr<IKSObject> root;
    HRESULT result = get_RootObject(&root);
    if (FAILED(result)) return result;
    result = made->OpenOrCreate(root.Get(), static_cast<IKSInternalSection*>(this));
    if (FAILED(result)) return Error().TakeOver(result, static_cast<IKSMetaStore*>(made.Get()));
    return made->QueryInterface(IID_IKSMetaStore, reinterpret_cast<void**>(metaStore));
  });
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTGETMETASTORE, 1) : hr;
}

HRESULT CKSSection::get_RootObject(IKSObject** root) {
  if (!root) return Error().Raise(E_INVALIDARG);
  *root = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  hr = OpenObject(sectionId_, root);
  if (hr != KSOM_E_CANNOTGETOBJECT) return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTGETROOT, 1) : hr;
  rootWasCreated_ = true;
  Error().ClearErrorInfo();
  if (!KsTryEnterLock()) return Error().Raise(KSOM_E_SERVERBUSY);
  hr = CreateRootObject(root);
  KsLeaveRootCreationLock();
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTGETROOT, 1) : hr;
}

HRESULT CKSSection::CreateRootObject(IKSObject** root) {
  GUID classId{};
  HRESULT hr = NewObjectId(&classId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> made;
  if (FAILED(hr = CreateObjectWithId(sectionId_, classId, 0, &made))) return hr;
  if (vaultName_.Get()) {
    hr = made->PutInternalName(vaultName_.Get());
    if (SUCCEEDED(hr)) hr = made->PutDisplayName(vaultName_.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  }
  ComPtr<IKSMetaStore> metaStore;
  if (!externalMetaStore_) {
    *root = made.Get();
    (*root)->AddRef();
    hr = get_MetaStore(&metaStore);
    if (FAILED(hr)) {
      (*root)->Release();
      *root = nullptr;
      return hr;
    }
    return S_OK;
  }
  *root = made.Detach();
  return S_OK;
}

HRESULT CKSSection::OpenClass(REFGUID classId, IKSClass** cls) {
  *cls = nullptr;
  ComPtr<IKSObject> classObject;
  HRESULT hr = OpenObject(classId, &classObject);
  if (hr == KSOM_E_CANNOTGETOBJECT) {
    Error().ClearErrorInfo();
    return S_FALSE;
  }
  return FAILED(hr) ? hr : MakeClassWrapper(classObject.Get(), cls);
}

HRESULT CKSSection::MakeClassWrapper(IKSObject* classObject, IKSClass** cls) {
  return CKSClass::CreateInstance(Error(), library_.Get(), static_cast<IKSInternalSection*>(this), classObject, cls);
}

HRESULT CKSSection::BindOpenedObject(REFGUID id, bool applyStartContext, IKSObject** object) {
  ComPtr<CKSObject> made;
  made.Attach(new CKSObject(library_.Get(), caching_ ? 1 : 0, security_.Get()));
  ComPtr<IUnknown> contextObject;
  if (applyStartContext && startContext_.Get()) {
    const HRESULT hr = CurrentContextObject(contextObject);
    if (FAILED(hr)) return hr;
  }
  const bool marked = (InternalFlags() & kSectionModeFlag) != 0;
  if (marked) made->SetInternalFlags(kObjectModeFlag);
  HRESULT hr = made->Open(&contextPath_, contextObject.Get(), static_cast<IKSInternalSection*>(this), id, sectionId_);
  if (marked) made->ClearInternalFlags(kObjectModeFlag);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSObject*>(made.Get()));
  return EnterLiveObject(made.Get(), object);
}

HRESULT CKSSection::BindCreatedObject(REFGUID id, REFGUID classId, LONG flags, REFGUID sectionItem,
                                      IKSObject** object) {
  ComPtr<CKSObject> made;
  made.Attach(new CKSObject(library_.Get(), caching_ ? 1 : 0, security_.Get()));
  ComPtr<IUnknown> contextObject;
  if (startContext_.Get()) {
    const HRESULT hr = CurrentContextObject(contextObject);
    if (FAILED(hr)) return hr;
  }
  const HRESULT hr = made->Create(&contextPath_, contextObject.Get(), flags, static_cast<IKSInternalSection*>(this),
                                  classId, id, sectionItem, sectionId_);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IKSObject*>(made.Get()));
  return EnterLiveObject(made.Get(), object);
}

// One ID gives one object per section: the cache holds a reference exactly while object caching is on.
HRESULT CKSSection::EnterLiveObject(CKSObject* made, IKSObject** object) {
  HRESULT hr = running_->Add(static_cast<IKSObject*>(made), caching_ ? 1 : 0);
  if (FAILED(hr)) return Error().TakeOver(hr, static_cast<IUnknown*>(static_cast<IDispatch*>(running_.Get())));
  return made->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(object));
}

// ---- Kept reads of committed rows

KsSectionReadKey CKSSection::ReadKey() const {
  KsSectionReadKey key;
  key.sectionEpoch = readEpoch_;
  if (security_) key.security = security_->Generation();
  key.levels = contextPath_.GetLevelCount();
  if (key.levels > 0) key.context = CurrentContextId();
  return key;
}
