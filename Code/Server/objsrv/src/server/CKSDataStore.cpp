#include "CKSDataStore.h"
#include "KsExclusiveWork.h"
#include "KsErrorTable.h"

#include "CDSStateList.h"
#include "CKSCriticalSection.h"
#include "CLibrary.h"
#include "KsBackupState.h"
#include "KsDataStoreLayout.h"
#include "KsConnectedUsers.h"
#include "KsDataStoreRegistry.h"
#include "KsModelIds.h"
#include "KsModuleServices.h"
#include "KsProductRoot.h"
#include "KsVaultAddress.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>
#include <userdb/UserDatabaseProvider.h>

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>
#include <Registry/Registry.h>
#include <Sync/Mutex.h>
#include <Sync/Wait.h>
#include <Sync/KernelObject.h>

#include <cstring>
#include <memory>

namespace {

constexpr DWORD kExclusiveWaitMs = 10000;

// "VN_" and the component ID as four 32-bit numbers: Data1; Data2 (high) with Data3; bytes 8-11 and 12-15
// each read big-endian.
std::u16string VersionPropertyName(REFGUID id) {
  const ULONG words[4] = {
      id.Data1,
      (static_cast<ULONG>(id.Data2) << 16) | id.Data3,
      (static_cast<ULONG>(id.Data4[0]) << 24) | (id.Data4[1] << 16) | (id.Data4[2] << 8) | id.Data4[3],
      (static_cast<ULONG>(id.Data4[4]) << 24) | (id.Data4[5] << 16) | (id.Data4[6] << 8) | id.Data4[7],
  };
  char16_t text[40];
  static const char16_t digits[] = u"0123456789ABCDEF";
  size_t at = 0;
  for (ULONG word : words) {
    for (int shift = 28; shift >= 0; shift -= 4) text[at++] = digits[(word >> shift) & 0xF];
  }
  return u"VN_" + std::u16string(text, at);
}

GUID RootItemId(const KSDataStoreId& store) {
  GUID id = kKsDataStoreRootClass;
  std::memcpy(reinterpret_cast<BYTE*>(&id) + 10, store.bytes, 6);
  return id;
}

std::u16string MutexName(const std::u16string& name) {
  return CvToUpper(u"KSOM_DS_Exclusive_" + name).substr(0, 512);
}

bool IsZero(const BYTE (&id)[6]) {
  static const BYTE zero[6] = {};
  return std::memcmp(id, zero, 6) == 0;
}

}  // namespace

// An abandoned mutex is owned by the waiter all the same: it is kept and later released, so a holder that died
// does not leave the data store busy for good.
HRESULT KsAcquireDataStoreMutex(const std::u16string& name, HANDLE* holder) {
  if (!holder) {
    HANDLE probe = nullptr;
    const HRESULT hr = KsProbeDataStoreMutex(name, &probe);
    if (probe) CloseHandle(probe);
    return hr;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(name).c_str());
  if (!mutex) return HRESULT_FROM_WIN32(GetLastError());
  const DWORD wait = WaitForSingleObject(mutex, kExclusiveWaitMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    *holder = mutex;
    return S_OK;
  }
  CloseHandle(mutex);
  return KSOM_E_SERVERBUSY;
}

// The handle is made on the first probe and kept in *probe: making and dropping the named mutex is most of what a
// probe costs, and a data store object is probed on every open. A probe on a state root whose disk is full, where
// no new mutex can be made, looks for an existing one: none means nobody holds the data store, so reads go on (and
// the next probe looks again).
HRESULT KsProbeDataStoreMutex(const std::u16string& name, HANDLE* probe) {
  CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
  if (!*probe) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(name).c_str());
    if (!mutex && GetLastError() == ERROR_DISK_FULL) {
      mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, MutexName(name).c_str());
      if (!mutex && GetLastError() == ERROR_FILE_NOT_FOUND) return S_OK;
    }
    if (!mutex) return HRESULT_FROM_WIN32(GetLastError());
    *probe = mutex;
  }
  const DWORD wait = WaitForSingleObject(*probe, 0);
  const bool obtained = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (obtained) ReleaseMutex(*probe);
  return obtained ? S_OK : KSOM_E_SERVERBUSY;
}

void KsReleaseDataStoreMutex(HANDLE mutex) {
  if (!mutex) return;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

CKSDataStore::CKSDataStore(CLibrary* library, IKSExtendedServer* server)
    : CKSObjectCounter(static_cast<IUnknown*>(server)),
      library_(library),
      server_(server),
      userDatabaseClass_(CLSID_ICUserDB) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSDataStore);
  InitTypeInfo(IID_DKSDataStore2, static_cast<DKSDataStore2*>(this));
  connectedUserResult_ = KsConnectedUserEnter(connectedUser_);
}

// A left-open exclusive hold is released. An engine transaction still open is aborted, never committed: work
// that its operation did not finish must not become permanent.
CKSDataStore::~CKSDataStore() {
  {
    CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
    KsReleaseDataStoreMutex(std::exchange(exclusiveMutex_, nullptr));
    if (probeMutex_) CloseHandle(std::exchange(probeMutex_, nullptr));
  }
  if (connectedUser_.Get()) KsConnectedUserLeave(connectedUser_);
  if (transactionCount_ != 0) {
    transaction_->Abort();
    transactionCount_ = 0;
    rootItem_.Reset();
    itemService_.Reset();
    transaction_.Reset();
  }
  if (name_.Get()) CDSStateList::Process().Remove(Name());
  dataServer_.Reset();
  server_.Reset();
}

void* CKSDataStore::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSDataStore || iid == IID_IKSDataStore2 || iid == IID_IKSDataStore3 ||
      iid == IID_IKSDataStore4) {
    return static_cast<IKSDataStore4*>(this);
  }
  if (iid == IID_DKSDataStore || iid == IID_DKSDataStore2) return static_cast<DKSDataStore2*>(this);
  if (iid == IID_IKSExtendedDataStore || iid == IID_IKSExtendedDataStore2) {
    return static_cast<IKSExtendedDataStore2*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

std::u16string CKSDataStore::Name() const { return std::u16string(name_.View()); }

HRESULT CKSDataStore::Initialize(BSTR name) {
  if (FAILED(connectedUserResult_)) return Error().Raise(connectedUserResult_);
  BSTR given = name && *name ? SysAllocString(name) : nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = library_->CreateDataServer(Error(), &given, TRUE, &made);
  if (FAILED(hr)) {
    SysFreeString(given);
    return hr;
  }
  name_.Attach(given);
  KsRefreshBackupAlerts(Name());
  return made.As(&dataServer_);
}

// A data store held for a check or a repair of this process says so to those it turns away.
HRESULT CKSDataStore::TestExclusive() {
  const HRESULT hr = KsProbeDataStoreMutex(Name(), &probeMutex_);
  if (SUCCEEDED(hr)) return S_OK;
  const HRESULT refused = KsExclusiveWork::RefuseWhileRunning(Error(), Name());
  return FAILED(refused) ? refused : Error().Raise(hr);
}

HRESULT CKSDataStore::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  *name = name_.Copy();
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDataStore::get_Address(BSTR* address) {
  if (!address) return Error().Raise(E_INVALIDARG);
  *address = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!address_.Get()) {
    BStr computer;
    if (FAILED(server_->get_ComputerName(&computer))) {
      return Error().Raise(KSOM_E_DATASTORENOTREGISTERED, 0, name_.Get());
    }
    address_ = BStr(u"\\\\" + std::u16string(computer.View()) + u"\\" + Name());
  }
  *address = address_.Copy();
  return *address ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDataStore::get_DefaultSection(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KsDataStoreKeyPath(Name()).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    BStr section;
    const HRESULT hr = KsRegQueryString(key, u"DefaultSection", nullptr, &section);
    RegCloseKey(key);
    if (SUCCEEDED(hr) && section.Get()) {
      *name = BStr(std::u16string(section.View()).substr(0, 64)).Detach();
      return S_OK;
    }
  }
  return get_Name(name);
}

HRESULT CKSDataStore::get_Server(IUnknown** server) {
  if (!server) return Error().Raise(E_INVALIDARG);
  *server = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return server_->QueryInterface(IID_IKSServer, reinterpret_cast<void**>(server));
}

HRESULT CKSDataStore::get_DataStoreId(KSDataStoreId* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (IsZero(dataStoreId_)) {
    const HRESULT hr = ReadDataStoreId();
    if (FAILED(hr)) return Error().Raise(KSOM_E_DATASTORENOTREGISTERED, 1, name_.Get());
  }
  std::memcpy(id->bytes, dataStoreId_, 6);
  return S_OK;
}

HRESULT CKSDataStore::ReadDataStoreId() {
  CKSCriticalSection hold(&KsGetModuleLocks().dataStore[1]);
  const std::u16string path = KsDataStoreKeyPath(Name());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  }
  BStr text;
  HRESULT hr = KsRegQueryString(key, u"DataStoreID", nullptr, &text);
  RegCloseKey(key);
  BYTE id[6] = {};
  if (SUCCEEDED(hr) && text.Get()) {
    hr = KsParseHexId(std::u16string(text.View()).substr(0, 64).c_str(), id, 6);
  } else {
    GUID fresh{};
    hr = CoCreateGuid(&fresh);
    std::memcpy(id, &fresh, 6);  // Data1 and Data2, in memory order
    if (SUCCEEDED(hr)) hr = WriteDataStoreId(id);
  }
  if (SUCCEEDED(hr)) std::memcpy(dataStoreId_, id, 6);
  return hr;
}

HRESULT CKSDataStore::WriteDataStoreId(const BYTE (&id)[6]) {
  CKSCriticalSection hold(&KsGetModuleLocks().dataStore[0]);
  std::memset(dataStoreId_, 0, 6);
  const std::u16string path = KsDataStoreKeyPath(Name());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  }
  const HRESULT hr = KsRegSetString(key, u"DataStoreID", BStr(KsFormatHexId(id, 6).c_str()).Get());
  RegCloseKey(key);
  return FAILED(hr) ? Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str()) : S_OK;
}

HRESULT CKSDataStore::EnterExclusive() {
  CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
  if (exclusiveMutex_) return Error().Raise(KSOM_E_SERVERBUSY);
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  const HRESULT hr = KsAcquireDataStoreMutex(Name(), &exclusiveMutex_);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

HRESULT CKSDataStore::LeaveExclusive() {
  CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
  KsReleaseDataStoreMutex(std::exchange(exclusiveMutex_, nullptr));
  return S_OK;
}

HRESULT CKSDataStore::SetStateFlags(LONG bits) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&] {
    CDSStateList::Process().Set(Name(), bits);
    return S_OK;
  });
}

HRESULT CKSDataStore::ClearStateFlags(LONG bits) {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  CDSStateList::Process().Clear(Name(), bits);
  return S_OK;
}

HRESULT CKSDataStore::GetStateFlags(LONG* bits) {
  if (!bits) return Error().Raise(E_POINTER);
  *bits = 0;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  *bits = CDSStateList::Process().Get(Name());
  return S_OK;
}

HRESULT CKSDataStore::get_DataServer(IKSDataServer** dataServer) {
  if (!dataServer) return Error().Raise(E_INVALIDARG);
  *dataServer = nullptr;
  if (!dataServer_) return Error().Raise(E_UNEXPECTED);
  return dataServer_.CopyTo(dataServer);
}

HRESULT CKSDataStore::get_ServerIsAggregated(LONG* aggregated) {
  if (!aggregated) return Error().Raise(E_INVALIDARG);
  return server_->get_IsAggregated(aggregated);
}

HRESULT CKSDataStore::RegisterDataStoreOfSection(IUnknown* section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSExtendedSection> extended;
    HRESULT hr = Error().Ask(section, IID_IKSExtendedSection, &extended);
    if (FAILED(hr)) return hr;
    ComPtr<IKSExtendedDataStore2> store;
    hr = Error().TakeOverFailure(extended->get_DataStore(&store), extended.Get());
    if (FAILED(hr)) return hr;
    return Error().TakeOverFailure(server_->RegisterRemoteDataStore(store.Get()), server_.Get());
  });
}

HRESULT CKSDataStore::IsOwnObjectId(REFGUID objectId, LONG* own) {
  if (!own) return Error().Raise(E_INVALIDARG);
  *own = 0;
  KSDataStoreId id{};
  const HRESULT hr = get_DataStoreId(&id);
  if (FAILED(hr)) return hr;
  *own = std::memcmp(reinterpret_cast<const BYTE*>(&objectId) + 10, id.bytes, 6) == 0 ? 1 : 0;
  return S_OK;
}

// The data store's error object outlives each call: this call's cause (the ID service's error, or its code's own
// message), not what an earlier failure left there, goes under "Cannot create ID.", so a full disk is named and
// the text stays the same however often the call fails.
HRESULT CKSDataStore::RaiseCannotCreateId(HRESULT cause, IUnknown* from) {
  Error().Clear();
  Error().TakeOver(cause, from, KsLogging::Never);
  BStr said;
  if (FAILED(Error().GetDescription(&said)) || !said.Get() || !*said.Get()) Error().Raise(cause, 0);
  return Error().Raise(KSOM_E_CANNOTCREATEID, 1);
}

HRESULT CKSDataStore::CreateObjectId(IKSIdService* idService, const KSSectionNumber* number, GUID* objectId) {
  if (!idService || !number || !objectId) return Error().Raise(E_INVALIDARG);
  *objectId = GUID_NULL;
  GUID id{};
  HRESULT hr = idService->NewId(&id);
  if (FAILED(hr)) return RaiseCannotCreateId(hr, idService);
  KSDataStoreId store{};
  if (FAILED(hr = get_DataStoreId(&store))) return Error().Raise(KSOM_E_CANNOTCREATEID, 1);
  BYTE* bytes = reinterpret_cast<BYTE*>(&id);
  std::memcpy(bytes + 8, number->bytes, 2);
  std::memcpy(bytes + 10, store.bytes, 6);
  *objectId = id;
  return S_OK;
}

// Data versions: one VT_I4 property per component on the root item, read and written without the layer's
// version check, so that an older store can be asked what it holds and be upgraded.
HRESULT CKSDataStore::GetDataVersion(REFGUID component, LONG* version) {
  if (!version) return Error().Raise(E_INVALIDARG);
  *version = 0;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = TestExclusive();
    if (SUCCEEDED(hr)) hr = OpenTransaction(false);
    if (FAILED(hr)) return hr;
    hr = ReadComponentVersion(component, version);
    CloseTransaction();
    return hr;
  });
}
HRESULT CKSDataStore::SetDataVersion(REFGUID component, LONG version) { return PutDataVersion(component, version); }
HRESULT CKSDataStore::PutDataVersion(REFGUID component, LONG version) {
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(false);
    if (FAILED(hr)) return hr;
    hr = EndTransaction(WriteComponentVersion(component, version));
    CloseTransaction();
    return hr;
  });
}
HRESULT CKSDataStore::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = 0;
  return CvComBoundary([&]() -> HRESULT {
    HRESULT hr = OpenTransaction(true);
    if (FAILED(hr)) return hr;
    VariantValue value;
    hr = rootItem_->GetAttribute(BStr(kCreationDate).Get(), 0, nullptr, &value);
    if (FAILED(hr)) {
      Error().TakeOver(hr, rootItem_.Get());
    } else if (value.Get().vt != VT_DATE) {
      hr = Error().Raise(E_UNEXPECTED);
    } else {
      *created = value.Get().date;
    }
    CloseTransaction();
    return hr;
  });
}
HRESULT CKSDataStore::Reserved2() {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return dataServer_ ? E_NOTIMPL : Error().Raise(E_UNEXPECTED);
}
HRESULT CKSDataStore::Reserved3() { return Reserved2(); }

// ---- The automation face

namespace {

// The section's automation face.
constexpr const IID& kDKSSection = IID_DKSSection;

template <typename T>
ComPtr<T> Face(IUnknown* object, REFIID iid) {
  ComPtr<T> face;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
  return face;
}

}  // namespace

HRESULT CKSDataStore::ComponentId(BSTR text, GUID* id) {
  if (!text) return Error().Raise(E_INVALIDARG);
  if (FAILED(CLSIDFromString(text, id))) return Error().Raise(KSOM_E_INVALIDLONGID, 0, text);
  return S_OK;
}

HRESULT CKSDataStore::SectionFace(HRESULT hr, IKSSection* section, IDispatch** out) {
  if (FAILED(hr)) return hr;
  return Error().Ask(section, kDKSSection, out);
}

HRESULT CKSDataStore::OpenSection(BSTR name, IDispatch* context, VARIANT_BOOL switchToUserContext,
                                  IDispatch* metaStore, LONG openMode, IUnknown* errorSink, IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  ComPtr<IKSSection> opened;
  const HRESULT hr = OpenSection(name, Face<IKSContext>(context, IID_IKSContext).Get(),
                                 switchToUserContext ? 1 : 0, Face<IKSMetaStore>(metaStore, IID_IKSMetaStore).Get(),
                                 openMode, errorSink, &opened);
  return SectionFace(hr, opened.Get(), section);
}

HRESULT CKSDataStore::OpenSectionAt(BSTR name, VARIANT moment, IDispatch* context, VARIANT_BOOL switchToUserContext,
                                    IDispatch* metaStore, LONG openMode, IUnknown* errorSink, IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  ComPtr<IKSSection> opened;
  const HRESULT hr = OpenSectionAt(name, &moment, Face<IKSContext>(context, IID_IKSContext).Get(),
                                   switchToUserContext ? 1 : 0,
                                   Face<IKSMetaStore>(metaStore, IID_IKSMetaStore).Get(), openMode, errorSink,
                                   &opened);
  return SectionFace(hr, opened.Get(), section);
}

HRESULT CKSDataStore::GetDataVersion(BSTR componentId, LONG* version) {
  if (!version) return Error().Raise(E_INVALIDARG);
  *version = 0;
  GUID id{};
  const HRESULT hr = ComponentId(componentId, &id);
  return FAILED(hr) ? hr : GetDataVersion(id, version);
}

HRESULT CKSDataStore::SetDataVersion(BSTR componentId, LONG version) { return PutDataVersion(componentId, version); }

HRESULT CKSDataStore::PutDataVersion(BSTR componentId, LONG version) {
  GUID id{};
  const HRESULT hr = ComponentId(componentId, &id);
  return FAILED(hr) ? hr : PutDataVersion(id, version);
}

HRESULT CKSDataStore::get_Server(IDispatch** server) {
  if (!server) return Error().Raise(E_INVALIDARG);
  *server = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return Error().Ask(server_.Get(), IID_DKSServer, reinterpret_cast<DKSServer**>(server));
}

HRESULT CKSDataStore::MarkBehaviorNotRegistered(BSTR classId) {
  GUID id{};
  if (!classId || FAILED(CLSIDFromString(classId, &id))) return Error().Raise(KSOM_E_INVALIDLONGID, 0, classId ? classId : u"");
  return ResetBehaviorRegistration(id);
}

HRESULT CKSDataStore::Import(IDispatch* source, LONG flags, IKSProgress* progress) {
  ComPtr<IKSDataStore> store;
  if (source) {
    const HRESULT hr = Error().Ask(source, IID_IKSDataStore, &store);
    if (FAILED(hr)) return hr;
  }
  return Import(store.Get(), flags, progress);
}

HRESULT CKSDataStore::ImportEx(IDispatch* source, IUnknown* section, IUnknown* selection, LONG flags,
                               IKSProgress* progress) {
  ComPtr<IKSDataStore> store;
  if (source) {
    const HRESULT hr = Error().Ask(source, IID_IKSDataStore, &store);
    if (FAILED(hr)) return hr;
  }
  return ImportEx(store.Get(), section, selection, flags, progress);
}

// ---- The engine transaction

HRESULT CKSDataStore::OpenTransaction(bool checkVersion) {
  if (transactionCount_ > 0) {
    ++transactionCount_;
    return S_OK;
  }
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  if (!dataServer_) return Error().Raise(E_UNEXPECTED);
  createdOnOpen_ = false;
  HRESULT hr = BeginEngineTransaction();
  if (FAILED(hr)) return hr;
  hr = OpenRootItem();
  if (SUCCEEDED(hr)) hr = createdOnOpen_ ? InitializeNewDataStore() : checkVersion ? CheckDataVersion() : S_OK;
  if (FAILED(hr)) {
    transaction_->Abort();
    CloseTransaction();
    return hr;
  }
  return createdOnOpen_ ? ContinueInNewTransaction() : S_OK;
}

// The initialisation of a new data store committed its transaction, which the engine then ends: the open goes
// on in a fresh one over the same root.
HRESULT CKSDataStore::ContinueInNewTransaction() {
  rootItem_.Reset();
  itemService_.Reset();
  transaction_.Reset();
  transactionCount_ = 0;
  HRESULT hr = BeginEngineTransaction();
  if (FAILED(hr)) return hr;
  hr = OpenRootItem();
  if (FAILED(hr)) {
    transaction_->Abort();
    CloseTransaction();
  }
  return hr;
}

void CKSDataStore::CloseTransaction() {
  if (transactionCount_ == 0 || --transactionCount_ > 0) return;
  rootItem_.Reset();
  itemService_.Reset();
  transaction_.Reset();
}

HRESULT CKSDataStore::EndTransaction(HRESULT result) {
  if (FAILED(result)) {
    transaction_->Abort();
    return result;
  }
  return Error().TakeOverFailure(transaction_->Commit(), transaction_.Get());
}

HRESULT CKSDataStore::BeginEngineTransaction() {
  ComPtr<IUnknown> made;
  HRESULT hr = dataServer_->BeginTransaction(nullptr, nullptr, nullptr, 0, nullptr, 1, &made);
  if (FAILED(hr)) return Error().TakeOver(hr, dataServer_.Get());
  ComPtr<IKSTransaction> transaction;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSTransaction, &transaction))) return hr;
  if (FAILED(hr = transaction->Start())) return Error().TakeOver(hr, transaction.Get());
  ComPtr<IKSServiceProvider> services;
  ComPtr<IUnknown> service;
  hr = Error().Ask(made.Get(), IID_IKSServiceProvider, &services);
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(services->GetService(IID_IKSCompoundItemService, &service),
                                                  services.Get());
  ComPtr<IKSCompoundItemService> items;
  if (SUCCEEDED(hr)) hr = Error().Ask(service.Get(), IID_IKSCompoundItemService, &items);
  if (FAILED(hr)) {
    transaction->Abort();
    return hr;
  }
  transaction_ = std::move(transaction);
  itemService_ = std::move(items);
  transactionCount_ = 1;
  return S_OK;
}

HRESULT CKSDataStore::OpenRootItem() {
  KSDataStoreId store{};
  HRESULT hr = get_DataStoreId(&store);
  if (FAILED(hr)) return hr;
  rootItem_.Reset();
  hr = itemService_->OpenItem(RootItemId(store), &rootItem_);
  if (hr != KSCI_E_NOOBJECT) return FAILED(hr) ? Error().TakeOver(hr, itemService_.Get()) : hr;
  Error().ClearErrorInfo();
  if (FAILED(hr = EnterExclusive())) return hr;
  hr = FindOrCreateRootItem();
  LeaveExclusive();
  return hr;
}

// Under the exclusive-open lock: another process may have made the root meanwhile; a database whose root
// outlived its registered identifier keeps that root; only a database without any root gets one, under the
// identifier already registered: that identifier may have been handed out (and built into object IDs) before
// this first transaction, so the data store keeps one identifier from its start.
HRESULT CKSDataStore::FindOrCreateRootItem() {
  KSDataStoreId store{};
  HRESULT hr = get_DataStoreId(&store);
  if (FAILED(hr)) return hr;
  hr = itemService_->OpenItem(RootItemId(store), &rootItem_);
  if (hr != KSCI_E_NOOBJECT) return FAILED(hr) ? Error().TakeOver(hr, itemService_.Get()) : hr;
  Error().ClearErrorInfo();
  bool adopted = false;
  if (FAILED(hr = AdoptExistingRootItem(&adopted)) || adopted) return hr;
  hr = itemService_->CreateItem(RootItemId(store), kKsDataStoreRootClass, &rootItem_);
  if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  createdOnOpen_ = true;
  return S_OK;
}

// The first instance of the root class (through an engine query of the instances) becomes the root item, and
// its identifier is registered again.
HRESULT CKSDataStore::AdoptExistingRootItem(bool* adopted) {
  *adopted = false;
  ComPtr<IUnknown> made;
  HRESULT hr = itemService_->CreateQuery(0, 0, 0, 0, &made);
  if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  ComPtr<IKSEngineQuery> all;
  if (FAILED(hr = Error().Ask(made.Get(), IID_IKSEngineQuery, &all))) return hr;
  GUID rootClass = kKsDataStoreRootClass;
  ComPtr<IKSEngineQuery> roots;
  ULONG count = 0;
  hr = all->SelectInstances(&rootClass, &roots);
  if (SUCCEEDED(hr)) hr = roots->Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, roots ? roots.Get() : all.Get());
  if (count == 0) return S_OK;
  GUID root{};
  if (FAILED(hr = roots->GetAt(0, &root))) return Error().TakeOver(hr, roots.Get());
  BYTE id[6];
  std::memcpy(id, reinterpret_cast<const BYTE*>(&root) + 10, 6);
  if (FAILED(hr = WriteDataStoreId(id))) return hr;
  std::memcpy(dataStoreId_, id, 6);
  hr = itemService_->OpenItem(root, &rootItem_);
  if (FAILED(hr)) return Error().TakeOver(hr, itemService_.Get());
  *adopted = true;
  return S_OK;
}

// A new data store: the engine is told its version links, link roles and the indexed display name,
// then the root gets its creation date and the layer's data version in the open transaction, committed here.
HRESULT CKSDataStore::InitializeNewDataStore() {
  HRESULT hr = DeclareVersionLinks();
  if (SUCCEEDED(hr)) hr = DeclareLinkRoles();
  if (SUCCEEDED(hr)) hr = IndexDisplayName();
  if (FAILED(hr)) return hr;
  ComPtr<IKSMomentService> moments;
  if (FAILED(hr = Error().Ask(itemService_.Get(), IID_IKSMomentService, &moments))) return hr;
  DATE now = 0;
  if (FAILED(hr = moments->GetMoments(&now, nullptr))) return Error().TakeOver(hr, moments.Get());
  VARIANT date;
  date.vt = VT_DATE;
  date.date = now;
  hr = rootItem_->SetAttribute(BStr(kCreationDate).Get(), 0, 0, nullptr, date);
  if (FAILED(hr)) return Error().TakeOver(hr, rootItem_.Get());
  if (FAILED(hr = WriteComponentVersion(kKsObjectLayerComponent, kLayerDataVersion))) return hr;
  return Error().TakeOverFailure(transaction_->Commit(), transaction_.Get());
}

// Every data store is checked, however many sections it has: old data is never opened without its upgrade.
HRESULT CKSDataStore::CheckDataVersion() {
  if (upgrading_) return S_OK;
  LONG version = 0;
  HRESULT hr = ReadComponentVersion(kKsObjectLayerComponent, &version);
  if (FAILED(hr)) return Error().Raise(KSOM_E_INCORRECTDATAVERSION, 1, LONG{0}, kLayerDataVersion);
  if (version == kLayerDataVersion) return S_OK;
  if (version > kLayerDataVersion) return Error().Raise(KSOM_E_INCORRECTDATAVERSION, 1, version, kLayerDataVersion);
  return Error().Raise(KSOM_E_MUSTUPGRADEFIRST, 0, version, kLayerDataVersion);
}

HRESULT CKSDataStore::ReadComponentVersion(REFGUID component, LONG* version) {
  VariantValue value;
  HRESULT hr = rootItem_->GetAttribute(BStr(VersionPropertyName(component)).Get(), 0, nullptr, &value);
  if (FAILED(hr)) return Error().TakeOver(hr, rootItem_.Get());
  if (value.Get().vt == VT_NULL || value.Get().vt == VT_EMPTY) return Error().Raise(KSOM_E_CANNOTGETDATAVERSION, 1);
  if (value.Get().vt != VT_I4) return Error().Raise(E_UNEXPECTED);
  *version = value.Get().lVal;
  return S_OK;
}

HRESULT CKSDataStore::WriteComponentVersion(REFGUID component, LONG version) {
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = version;
  const HRESULT hr = rootItem_->SetAttribute(BStr(VersionPropertyName(component)).Get(), 0, 0, nullptr, value);
  return FAILED(hr) ? Error().TakeOver(hr, rootItem_.Get()) : S_OK;
}

HRESULT KsNewDataStore(CLibrary* library, BSTR name, IKSExtendedServer* server, CKSError& callerError,
                       IKSDataStore** out) {
  *out = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<CKSDataStore> store;
    store.Attach(new CKSDataStore(library, server));
    HRESULT hr = store->Initialize(name);
    if (SUCCEEDED(hr)) hr = store->QueryInterface(IID_IKSDataStore, reinterpret_cast<void**>(out));
    if (FAILED(hr)) callerError.AssignFrom(store->Error());
    return hr;
  });
}
