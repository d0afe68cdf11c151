#include "repository/CKSDocumentRepository.h"

#include "environment/CKSUserManagement.h"
#include "KsModelIds.h"

#include "CKSDocumentRepositoryCounter.h"
#include "CKSServerController.h"
#include "edm/KsEdmCodes.h"
#include "edm/KsRetryWhileBusy.h"
#include "KsVaultFirstUse.h"
#include "upgrade/KsVaultLinkClasses.h"

#include <Base/Time.h>
#include <ComRuntime/Activation.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <new>


namespace {

// The object layer's server class, created in process and aggregated under the repository's controller.
constexpr CLSID kServerClass = {0x67CB6C81, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
// Its automation face, handed to clients by get_KSServer.
constexpr IID kServerDispatch = {0x67CB6C84, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// The IDs every repository answers with its IKSDocumentRepository31 face: the chain from its root to its head.
constexpr const IID* kRepositoryChain[] = {
    &IID_IKSDocumentRepository,   &IID_IKSDocumentRepository2,  &IID_IKSDocumentRepository3,
    &IID_IKSDocumentRepository4,  &IID_IKSDocumentRepository5,  &IID_IKSDocumentRepository6,
    &IID_IKSDocumentRepository7,  &IID_IKSDocumentRepository8,  &IID_IKSDocumentRepository9,
    &IID_IKSDocumentRepository10, &IID_IKSDocumentRepository11, &IID_IKSDocumentRepository12,
    &IID_IKSDocumentRepository13, &IID_IKSDocumentRepository14, &IID_IKSDocumentRepository15,
    &IID_IKSDocumentRepository16, &IID_IKSDocumentRepository17, &IID_IKSDocumentRepository18,
    &IID_IKSDocumentRepository19, &IID_IKSDocumentRepository20, &IID_IKSDocumentRepository21,
    &IID_IKSDocumentRepository22, &IID_IKSDocumentRepository23, &IID_IKSDocumentRepository24,
    &IID_IKSDocumentRepository25, &IID_IKSDocumentRepository26, &IID_IKSDocumentRepository27,
    &IID_IKSDocumentRepository28, &IID_IKSDocumentRepository29, &IID_IKSDocumentRepository30,
    &IID_IKSDocumentRepository31,
};

bool InChain(REFIID iid) {
  for (const IID* candidate : kRepositoryChain) {
    if (*candidate == iid) return true;
  }
  return false;
}

// A missing moment, a missing optional argument and an empty text all stand for the current state.
bool IsCurrentMoment(const VARIANT* moment) {
  if (!moment) return true;
  switch (moment->vt) {
    case VT_EMPTY: return true;
    case VT_ERROR: return moment->scode == DISP_E_PARAMNOTFOUND;
    case VT_BSTR: return !moment->bstrVal || SysStringLen(moment->bstrVal) == 0;
    default: return false;
  }
}


}  // namespace

HRESULT CKSDocumentRepository::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Handing a repository to another apartment needs the proxies of its interfaces in this process: they live in
  // the interfaces' module, which asking for its type library keeps loaded (the runtime finds in-process proxies
  // only among loaded modules).
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  auto* repository = new (std::nothrow) CKSDocumentRepository(nullptr);
  if (!repository) return E_OUTOFMEMORY;
  const HRESULT hr = repository->QueryInterface(iid, out);
  repository->Release();  // the creation reference
  return hr;
}

CKSDocumentRepository::CKSDocumentRepository(IUnknown* module) : CKSEDMBase(996, module) {
  InitModelClass(IID_IKSDocumentRepository31, static_cast<IKSDocumentRepository31*>(this));
}

CKSDocumentRepository::~CKSDocumentRepository() {
  // A repository released while open discards its pending changes; the failure of that close has no caller.
  if (GetSection()) CloseSection(false, nullptr);
  sectionConnection_.Reset();
  ForgetOpen();
  server_.Reset();  // the controller goes with the server's last reference
}

HRESULT CKSDocumentRepository::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IKSDocumentRepository31*>(this);
    AddRef();
    return S_OK;
  }
  // The wrapper base's persistence face is not the repository's: a repository is reached by its section.
  if (riid == IID_IPersistKSObject) return E_NOINTERFACE;
  return CKSBase::QueryInterface(riid, ppv);
}

void* CKSDocumentRepository::GetInterface(REFIID iid) {
  if (InChain(iid)) return static_cast<IKSDocumentRepository31*>(this);
  if (iid == IID_IKSSectionEventSinkHost) return static_cast<IKSSectionEventSinkHost*>(this);
  if (iid == IID_IPersistKSSection) return static_cast<IPersistKSSection*>(this);
  if (iid == IID_IPersistKSContext) return static_cast<IPersistKSContext*>(this);
  if (iid == IID_IKSEDMServerDiagnostics) return static_cast<IKSEDMServerDiagnostics*>(this);
  if (iid == IID_IKSServerDebug) return static_cast<IKSServerDebug*>(this);
  if (iid == IID_IKSWorkPackage || iid == IID_IKSWorkPackage2 || iid == IID_IKSWorkPackage3 ||
      iid == IID_IKSWorkPackage4) {
    return static_cast<IKSWorkPackage4*>(this);
  }
  if (iid == IID_IKSWorkIsolationMode || iid == IID_IKSWorkIsolationMode2) {
    return static_cast<IKSWorkIsolationMode2*>(this);
  }
  if (iid == IID_IKSStreamRecovery) return static_cast<IKSStreamRecovery*>(this);
  if (iid == IID_IKSRecoveryLogProgress) return static_cast<IKSRecoveryLogProgress*>(this);
  if (iid == IID_IKSRecoveryLogSummary) return static_cast<IKSRecoveryLogSummary*>(this);
  if (iid == IID_IKSBFAManagement) return static_cast<IKSBFAManagement*>(this);
  if (iid == IID_ICleanupDeletedStaticCollections) return static_cast<ICleanupDeletedStaticCollections*>(this);
  if (iid == IID_IKSCommandSetCreator) return static_cast<IKSCommandSetCreator*>(this);
  if (iid == IID_IKSRepositorySection) return static_cast<IKSRepositorySection*>(this);
  return CKSEDMBase::GetInterface(iid);
}

void* CKSDocumentRepository::GetInterfaceNoAddRef(REFIID iid) {
  if (iid != IID_IKSUserManagement) return CKSEDMBase::GetInterfaceNoAddRef(iid);
  if (userManagement_) {
    userManagement_->AddRef();
    return static_cast<IKSUserManagement*>(userManagement_);
  }
  // The creation reference is the caller's.
  userManagement_ = new (std::nothrow) edm::CKSUserManagement(
      static_cast<IKSDocumentRepository31*>(this), [this] { return RequireAdministration(); },
      [this] { userManagement_ = nullptr; });
  return userManagement_ ? static_cast<IKSUserManagement*>(userManagement_) : nullptr;
}

IKSSection* CKSDocumentRepository::Section() { return GetSection(); }

HRESULT CKSDocumentRepository::NeedSection() {
  return GetSection() ? S_OK : Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
}

// ---- The object-layer server

HRESULT CKSDocumentRepository::ConnectServer() {
  if (server_) return S_OK;
  auto* controller = new (std::nothrow) CKSServerController(Module());
  if (!controller) return Error().Raise(E_OUTOFMEMORY);
  ComPtr<IUnknown> inner;
  HRESULT hr = CoCreateInstance(kServerClass, static_cast<IDispatch*>(controller), CLSCTX_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&inner));
  if (SUCCEEDED(hr)) hr = inner->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(&server_));
  controller->Release();  // the server's references keep the controller from here on
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSDocumentRepository::CheckDataVersion(IKSDataStore* store, LONG* version) {
  if (!version) return Error().Raise(E_POINTER);
  *version = 0;
  LONG stored = 0;
  HRESULT hr = store->GetDataVersion(kKsDocumentModelComponent, &stored);
  if (hr == KSOM_E_CANNOTGETDATAVERSION) {
    // A new vault is stamped by the first of its concurrent first openers; the others read its stamp.
    BStr name;
    if (FAILED(hr = store->get_Name(&name))) return Error().TakeOver(hr, store);
    KsVaultFirstUse lock(name.Get());
    if (FAILED(hr = lock.Held())) return Error().Raise(hr);
    hr = store->GetDataVersion(kKsDocumentModelComponent, &stored);
    if (hr == KSOM_E_CANNOTGETDATAVERSION) return InitializeNewVault(store, version);
  }
  if (hr == KSOM_E_INCORRECTDATAVERSION) return Error().Raise(KSEDM_E_UPGRADEFIRST);
  if (FAILED(hr)) return Error().TakeOver(hr, store);
  *version = stored;
  if (stored < kVaultSchemaVersion) return Error().Raise(KSEDM_E_UPGRADEFIRST);
  if (stored > kVaultSchemaVersion) {
    return Error().Raise(KSEDM_E_INCORRECTDATAVERSION, 0, static_cast<int>(stored),
                         static_cast<int>(kVaultSchemaVersion));
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::InitializeNewVault(IKSDataStore* store, LONG* version) {
  Error().ClearErrorInfo();  // the missing version is what makes the vault new, no failure
  HRESULT hr = edm::KsConfigureCoreLinkClasses(Error(), store);
  if (SUCCEEDED(hr)) hr = edm::KsConfigureExtendedLinkClasses(Error(), store);
  if (FAILED(hr)) return hr;
  hr = edm::KsAsServer([&] { return store->PutDataVersion(kKsDocumentModelComponent, kVaultSchemaVersion); });
  if (FAILED(hr)) {
    return Error().TakeOver(hr, store, hr == KSOM_E_NOTANEWDATASTORE ? KsLogging::Never : KsLogging::IfListed);
  }
  *version = kVaultSchemaVersion;
  return S_OK;
}

// ---- Opening and closing

HRESULT CKSDocumentRepository::OpenRepository(BSTR dataStore, BSTR vaultName, VARIANT* moment,
                                              IDispatch* workPackage, VARIANT_BOOL userMode,
                                              IDispatch* environment, LONG transactionMode,
                                              IUnknown* asyncErrorSink) {
  return Error().Guard([&] {
    if (GetSection()) return Error().Raise(KSEDM_E_ALREADYOPENED);
    return OpenSection(dataStore, vaultName, moment, workPackage, userMode, environment, transactionMode,
                       asyncErrorSink);
  });
}

void CKSDocumentRepository::ForgetOpen() {
  dataStore_.Reset();
  vaultName_.Attach(nullptr);
  workContextId_.Attach(nullptr);
  externalMetaStore_.Reset();
  asyncErrorSink_.Reset();
  endSink_.Reset();
}

HRESULT CKSDocumentRepository::ContextOfWorkPackage(IDispatch* workPackage, IKSContext** context) {
  *context = nullptr;
  ComPtr<IKSWorkPackage> package;
  HRESULT hr = Error().Ask(workPackage, IID_IKSWorkPackage, &package);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> found;
  if (FAILED(hr = package->get_Context(&found))) return Error().TakeOver(hr, package.Get());
  if (!found) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(found.Get(), IID_IKSContext, context);
}

HRESULT CKSDocumentRepository::OpenSection(BSTR dataStore, BSTR vaultName, VARIANT* moment, IDispatch* workPackage,
                                           VARIANT_BOOL userMode, IDispatch* environment, LONG transactionMode,
                                           IUnknown* asyncErrorSink) {
  ForgetOpen();
  ComPtr<IKSMetaStore> metaStore;
  if (environment) {
    ComPtr<IPersistKSMetaStore> persist;
    HRESULT hr = Error().Ask(environment, IID_IPersistKSMetaStore, &persist);
    if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(persist->GetMetaStore(&metaStore), persist.Get());
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = ConnectServer();
  if (FAILED(hr)) return hr;
  ComPtr<IKSDataStore> found;
  hr = server_->GetDataStore(dataStore, &found);
  if (FAILED(hr)) return Error().TakeOver(hr, server_.Get());
  ComPtr<IKSDataStore2> store;
  if (FAILED(hr = Error().Ask(found.Get(), IID_IKSDataStore2, &store))) return hr;
  LONG version = 0;
  if (FAILED(hr = CheckDataVersion(store.Get(), &version))) return hr;
  ComPtr<IKSContext> workContext;
  BStr workContextId;
  if (workPackage) {
    if (FAILED(hr = ContextOfWorkPackage(workPackage, &workContext))) return hr;
    if (FAILED(hr = workContext->get_ID(&workContextId))) return Error().TakeOver(hr, workContext.Get());
  }
  VariantValue when;
  if (!IsCurrentMoment(moment)) {
    when = VariantValue(*moment);
    if (when.Get().vt != VT_NULL &&
        FAILED(hr = VariantChangeType(when.Ptr(), when.Ptr(), 0, VT_DATE))) {
      return Error().Raise(hr);
    }
  }
  const LONG userFlag = userMode ? 1 : 0;
  ComPtr<IKSSection> section;
  ComPtr<KsSectionEndSink> endSink = KsSectionEndSink::Make(asyncErrorSink);
  hr = OpenSectionWhenRootsAreMade(store.Get(), [&] {
    return store->OpenSection3(vaultName, when.Ptr(), workContext.Get(), userFlag, 1, metaStore.Get(), transactionMode,
                               static_cast<IKSAsyncErrorSink*>(endSink.Get()), &section);
  });
  if (FAILED(hr)) return Error().TakeOver(hr, store.Get());
  userMode_ = userFlag;
  workContextId_ = std::move(workContextId);
  transactionMode_ = transactionMode;
  vaultName_.Attach(vaultName ? SysAllocStringLen(vaultName, SysStringLen(vaultName)) : nullptr);
  if (vaultName && !vaultName_.Get()) return Error().Raise(E_OUTOFMEMORY);
  moment_ = std::move(when);
  dataStore_ = store;
  externalMetaStore_ = metaStore;
  asyncErrorSink_ = ComPtr<IUnknown>(asyncErrorSink);
  endSink_ = endSink;
  hr = AttachSection(section.Get());
  if (SUCCEEDED(hr)) hr = SecureVaultMadeBefore();
  if (SUCCEEDED(hr)) hr = RefreshCurrentUserName();
  // A section attached is listened to even when a later step failed: the repository stays open.
  const HRESULT subscribed = GetSection() ? Subscribe() : S_OK;
  return FAILED(hr) ? hr : subscribed;
}

// A busy answer while the data store is not held exclusively is a first open refused while another makes its
// vault's root object (one at a time in the process): it is asked again a while later. A data store held
// exclusively (a restore, an import) stays busy for long, so its refusal is the client's at once.
HRESULT CKSDocumentRepository::OpenSectionWhenRootsAreMade(IKSDataStore* store, const std::function<HRESULT()>& open) {
  bool heldExclusively = false;
  return edm::KsRetryWhileBusy(
      [&] {
        const HRESULT hr = open();
        LONG version = 0;
        heldExclusively = hr == KSOM_E_SERVERBUSY &&
                          store->GetDataVersion(kKsDocumentModelComponent, &version) == KSOM_E_SERVERBUSY;
        return hr;
      },
      kRootBusyAttempts,
      [&] {
        if (heldExclusively) return S_FALSE;
        Sleep(kRootBusyWait);
        return S_OK;
      });
}

HRESULT CKSDocumentRepository::Subscribe() {
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = Error().Ask(Section(), IID_IConnectionPointContainer, &container);
  ComPtr<IConnectionPoint> point;
  if (SUCCEEDED(hr)) hr = container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point);
  if (FAILED(hr)) return FAILED(hr) && container ? Error().TakeOver(hr, container.Get()) : hr;
  DWORD cookie = 0;
  hr = point->Advise(static_cast<IKSDocumentRepository31*>(this), &cookie);
  if (FAILED(hr)) return Error().TakeOver(hr, point.Get());
  eventPoint_ = point;
  eventCookie_ = cookie;
  return S_OK;
}

void CKSDocumentRepository::Unsubscribe() {
  if (!eventPoint_) return;
  eventPoint_->Unadvise(eventCookie_);
  eventCookie_ = 0;
  eventPoint_.Reset();
}

// The section's connection point holds this repository as its sink: when the last client lets go, the
// subscription ends so that the cycle does not keep both alive.
void CKSDocumentRepository::OnLastConnectionReleased() {
  Unsubscribe();
  CKSEDMBase::OnLastConnectionReleased();
}

HRESULT CKSDocumentRepository::AttachSection(IKSSection* section) {
  HRESULT hr = SetSection(section);
  if (FAILED(hr)) return hr;
  AttachObjectCounter(section);
  ComPtr<IExternalConnection> connection;
  if (SUCCEEDED(section->QueryInterface(IID_IExternalConnection, reinterpret_cast<void**>(&connection)))) {
    connection->AddConnection(EXTCONN_STRONG, 0);
    sectionConnection_ = connection;
  }
  return S_OK;
}

HRESULT CKSDocumentRepository::CloseSection(bool commit, ULONG* remaining, HRESULT* ended) {
  if (remaining) *remaining = 0;
  if (ended) *ended = S_OK;
  IKSSection* section = Section();
  if (mainRepository_) {
    const HRESULT hr = commit ? section->Commit() : section->Abort();
    if (FAILED(hr)) return Error().TakeOver(hr, section);
  }
  if (sectionConnection_) {
    sectionConnection_->ReleaseConnection(EXTCONN_STRONG, 0, TRUE);
    sectionConnection_.Reset();
  }
  Unsubscribe();
  // The count left after this repository's reference tells whether others still hold the section.
  ComPtr<IKSSection> last(section);
  ReleaseBinding();
  IKSSection* raw = last.Detach();
  // The transaction ends with the section's last reference; a failure of that end reaches only the section's
  // sink, so it is asked here: a close that ended the transaction answers how it ended.
  if (endSink_) endSink_->Reset();
  const ULONG left = raw->Release();
  if (remaining) *remaining = left;
  if (ended && left == 0 && endSink_) *ended = endSink_->Failure(nullptr);
  return S_OK;
}

HRESULT CKSDocumentRepository::ReportEndFailure(HRESULT ended) {
  std::u16string description;
  if (endSink_) endSink_->Failure(&description);
  return CvSetErrorInfo(ended, u"KSDocumentRepository", description.c_str());
}

HRESULT CKSDocumentRepository::CloseRepository(VARIANT_BOOL commit) {
  return Error().Guard([&] {
    if (!GetSection()) return Error().Raise(KSEDM_E_NOREPOSITORYOPENED);
    if (!mainRepository_) return Error().Raise(KSEDM_E_NOTMAINREPOSITORY);
    ULONG remaining = 0;
    HRESULT ended = S_OK;
    const HRESULT hr = CloseSection(commit != VARIANT_FALSE, &remaining, &ended);
    if (FAILED(hr)) return hr;
    if (FAILED(ended)) return ReportEndFailure(ended);
    return remaining ? Error().Raise(KSEDM_E_TRANSACTIONSTILLREFERENCED) : S_OK;
  });
}

HRESULT CKSDocumentRepository::CloseConnections() {
  return Error().Guard([&] {
    if (GetSection()) CloseRepository(VARIANT_FALSE);
    ForgetOpen();
    Error().Clear();
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::ReopenContext(IKSContext** context) {
  *context = nullptr;
  if (!workContextId_.Length()) return S_OK;
  ComPtr<IKSSection> lookup;
  HRESULT hr = dataStore_->OpenSection3(vaultName_.Get(), moment_.Ptr(), nullptr, 0, 1, externalMetaStore_.Get(),
                                        transactionMode_, nullptr, &lookup);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  ComPtr<IKSContext> root;
  hr = lookup->get_Context(&root);
  if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, lookup.Get());
  return Error().TakeOverFailure(root->GetContextByID(workContextId_.Get(), context), root.Get());
}

HRESULT CKSDocumentRepository::ReopenSection() {
  if (!endSink_) endSink_ = KsSectionEndSink::Make(asyncErrorSink_.Get());  // a clone reopens with its own
  ComPtr<IKSContext> context;
  HRESULT hr = ReopenContext(&context);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> section;
  hr = dataStore_->OpenSection3(vaultName_.Get(), moment_.Ptr(), context.Get(), userMode_, 1,
                                externalMetaStore_.Get(), transactionMode_,
                                static_cast<IKSAsyncErrorSink*>(endSink_.Get()), &section);
  if (FAILED(hr)) return Error().TakeOver(hr, dataStore_.Get());
  const HRESULT attached = AttachSection(section.Get());
  const HRESULT subscribed = GetSection() ? Subscribe() : S_OK;
  return FAILED(attached) ? attached : subscribed;
}

HRESULT CKSDocumentRepository::ReOpen(VARIANT_BOOL commit) {
  return Error().Guard([&] {
    if (!dataStore_) return Error().Raise(KSEDM_E_CANNOT_REOPEN);
    if (!mainRepository_) return Error().Raise(KSEDM_E_NOTMAINREPOSITORY);
    ULONG remaining = 0;
    HRESULT ended = S_OK;
    BStr session;  // the session's identification goes on with the reopened section
    if (GetSection()) {
      if (FAILED(get_SessionIdentification(&session))) Error().Clear();
      const HRESULT hr = CloseSection(commit != VARIANT_FALSE, &remaining, &ended);
      if (FAILED(hr)) return hr;
    }
    HRESULT hr = ReopenSection();
    if (FAILED(hr)) return hr;
    // Reopened either way; the caller learns that the work it asked to keep is lost.
    if (FAILED(ended)) return ReportEndFailure(ended);
    if (remaining) return Error().Raise(KSEDM_E_TRANSACTIONSTILLREFERENCED);
    return session.Length() ? put_SessionIdentification(session.Get()) : S_OK;
  });
}

HRESULT CKSDocumentRepository::Invalidate() {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->Abort(), Section());
}

HRESULT CKSDocumentRepository::Refresh() {
  if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
  return Error().TakeOverFailure(Section()->FlushObjectCache(), Section());
}

HRESULT CKSDocumentRepository::get_IsOpen(VARIANT_BOOL* open) {
  if (!open) return Error().Raise(E_INVALIDARG);
  *open = GetSection() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSDocumentRepository::get_KSServer(IDispatch** server) {
  if (!server) return Error().Raise(E_INVALIDARG);
  *server = nullptr;
  if (HRESULT hr = ConnectServer(); FAILED(hr)) return hr;
  return Error().Ask(server_.Get(), kServerDispatch, server);
}

HRESULT CKSDocumentRepository::GetOpenSection(IDispatch** section) {
  return Error().Guard([&] {
    if (!section) return Error().Raise(E_POINTER);
    *section = nullptr;
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    return Error().Ask(GetSection(), IID_DKSSection, section);
  });
}

// ---- Binding to another object's section

HRESULT CKSDocumentRepository::GetClassID(BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  const std::u16string id = CvGuidToString(CLSID_KSDocumentRepository);
  *text = SysAllocStringLen(id.c_str(), static_cast<UINT>(id.size()));
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocumentRepository::InitializeSection(IKSSection* section) {
  return Error().Guard([&] {
    if (!section) return Error().Raise(E_INVALIDARG);
    mainRepository_ = false;
    if (GetSection()) {
      if (HRESULT hr = CloseSection(false, nullptr); FAILED(hr)) return hr;
    }
    return AttachSection(section);
  });
}

HRESULT CKSDocumentRepository::InitializeContext(IKSContext* context) {
  return Error().Guard([&] {
    if (!context) return Error().Raise(E_INVALIDARG);
    ComPtr<IPersistKSObject> persist;
    HRESULT hr = Error().Ask(context, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> bound;
    if (FAILED(hr = persist->GetPersistentObject(&bound))) return Error().TakeOver(hr, persist.Get());
    ComPtr<IKSObject> object;
    if (!bound || FAILED(hr = Error().Ask(bound.Get(), IID_IKSObject, object.ReleaseAndGetAddressOf()))) {
      return bound ? hr : Error().Raise(E_UNEXPECTED);
    }
    ComPtr<IKSSection> section;
    if (FAILED(hr = object->GetSectionInterface(IID_IKSSection, &section))) return Error().TakeOver(hr, object.Get());
    if (FAILED(hr = InitializeSection(section.Get()))) return hr;
    hostedContext_ = context;
    return S_OK;
  });
}

HRESULT CKSDocumentRepository::get_KSContext(IKSContext** context) {
  return Error().Guard([&] {
    if (!context) return Error().Raise(E_POINTER);
    *context = nullptr;
    if (hostedContext_) {
      *context = ComPtr<IKSContext>(hostedContext_).Detach();
      return S_OK;
    }
    HRESULT hr = NeedSection();
    if (FAILED(hr)) return hr;
    ComPtr<IKSContext> current;
    if (FAILED(hr = Section()->get_Context(&current))) return Error().TakeOver(hr, Section());
    for (;;) {
      ComPtr<IKSContext> parent;
      if (FAILED(current->get_ParentContext(&parent)) || !parent) break;
      current = parent;
    }
    Error().ClearErrorInfo();
    *context = current.Detach();
    return S_OK;
  });
}

void CKSDocumentRepository::AttachObjectCounter(IUnknown* section) {
  ComPtr<IKSObjectCounter> sectionCounter;
  if (FAILED(section->QueryInterface(IID_IKSObjectCounter, reinterpret_cast<void**>(&sectionCounter)))) return;
  ComPtr<IKSObjectCounter> parent;
  if (SUCCEEDED(sectionCounter->GetParentCounter(&parent))) return;
  if (!counter_) {
    auto* made = new (std::nothrow) CKSDocumentRepositoryCounter(Module());
    if (!made) return;  // the section stays without parent
    counter_.Attach(static_cast<IKSObjectCounter*>(made));
  }
  sectionCounter->SetParentCounter(counter_.Get());
}
