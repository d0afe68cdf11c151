#include "CKSDataStore.h"

#include "CDSStateList.h"
#include "CKSCriticalSection.h"
#include "CLibrary.h"
#include "KsDataStoreRegistry.h"
#include "KsModuleServices.h"
#include "KsProductRoot.h"
#include "KsVaultAddress.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Com/ComBase.h>
#include <Registry/Registry.h>
#include <Sync/Mutex.h>
#include <Sync/Wait.h>
#include <Sync/KernelObject.h>

#include <cstring>

namespace {

constexpr DWORD kExclusiveWaitMs = 10000;

std::u16string MutexName(const std::u16string& name) {
  std::u16string text = u"KSOM_DS_Exclusive_" + name;
  for (char16_t& c : text) c = static_cast<char16_t>(towupper(c));
  return text.substr(0, 512);
}

bool IsZero(const BYTE (&id)[6]) {
  static const BYTE zero[6] = {};
  return std::memcmp(id, zero, 6) == 0;
}

}  // namespace

// An abandoned mutex is owned by the waiter all the same: it is kept and later released, so a holder that died
// does not leave the data store busy for good.
HRESULT KsAcquireDataStoreMutex(const std::u16string& name, HANDLE* holder) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(name).c_str());
  if (!mutex) return HRESULT_FROM_WIN32(GetLastError());
  if (!holder) {
    CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
    const DWORD wait = WaitForSingleObject(mutex, 0);
    const bool obtained = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    if (obtained) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return obtained ? S_OK : KSOM_E_SERVERBUSY;
  }
  const DWORD wait = WaitForSingleObject(mutex, kExclusiveWaitMs);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    *holder = mutex;
    return S_OK;
  }
  CloseHandle(mutex);
  return KSOM_E_SERVERBUSY;
}

void KsReleaseDataStoreMutex(HANDLE mutex) {
  if (!mutex) return;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

CKSDataStore::CKSDataStore(CLibrary* library, IKSExtendedServer* server)
    : CKSObjectCounter(static_cast<IUnknown*>(server)), library_(library), server_(server) {
  library_->AddRef();
  Error().SetInterfaceId(IID_IKSDataStore);
}

// A left-open exclusive hold is released. (The engine transaction, which a later part of the layer keeps, is
// never committed by destruction: an unfinished transaction is aborted.)
CKSDataStore::~CKSDataStore() {
  {
    CKSCriticalSection hold(&KsGetModuleLocks().exclusiveOpen);
    KsReleaseDataStoreMutex(std::exchange(exclusiveMutex_, nullptr));
  }
  if (name_.Get()) CDSStateList::Process().Remove(Name());
  dataServer_.Reset();
  server_.Reset();
  library_->Release();
}

void* CKSDataStore::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IKSDataStore || iid == IID_IKSDataStore2 || iid == IID_IKSDataStore3 ||
      iid == IID_IKSDataStore4) {
    return static_cast<IKSDataStore4*>(this);
  }
  if (iid == IID_IKSExtendedDataStore || iid == IID_IKSExtendedDataStore2) {
    return static_cast<IKSExtendedDataStore2*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

std::u16string CKSDataStore::Name() const { return std::u16string(name_.View()); }

HRESULT CKSDataStore::Initialize(BSTR name) {
  BSTR given = name && *name ? SysAllocString(name) : nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = library_->CreateDataServer(Error(), &given, TRUE, &made);
  if (FAILED(hr)) {
    SysFreeString(given);
    return hr;
  }
  name_.Attach(given);
  return made.As(&dataServer_);
}

HRESULT CKSDataStore::NotBuilt() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSDataStore::SectionNotBuilt(IKSSection** section) {
  if (section) *section = nullptr;
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  const HRESULT hr = TestExclusive();
  return FAILED(hr) ? hr : NotBuilt();
}

HRESULT CKSDataStore::TestExclusive() {
  const HRESULT hr = KsAcquireDataStoreMutex(Name(), nullptr);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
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
  return NotBuilt();  // the section's data store comes from the section, which is not built yet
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

HRESULT CKSDataStore::CreateObjectId(IKSIdService* idService, const KSSectionNumber* number, GUID* objectId) {
  if (!idService || !number || !objectId) return Error().Raise(E_INVALIDARG);
  *objectId = GUID_NULL;
  GUID id{};
  HRESULT hr = idService->NewId(&id);
  KSDataStoreId store{};
  if (SUCCEEDED(hr)) hr = get_DataStoreId(&store);
  if (FAILED(hr)) return Error().Raise(KSOM_E_CANNOTCREATEID, 1);
  BYTE* bytes = reinterpret_cast<BYTE*>(&id);
  std::memcpy(bytes + 8, number->bytes, 2);
  std::memcpy(bytes + 10, store.bytes, 6);
  *objectId = id;
  return S_OK;
}

// The operations below belong to parts of the layer that are not built yet (sections, data versions, backup,
// import): they make their first checks and then answer E_NOTIMPL.
HRESULT CKSDataStore::OpenSection(BSTR, IKSContext*, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::OpenSectionAt(BSTR, VARIANT*, IKSContext*, LONG, IKSMetaStore*, LONG, IUnknown*,
                                    IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::OpenSection2(BSTR, IKSContext*, LONG, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::OpenSection3(BSTR, VARIANT*, IKSContext*, LONG, LONG, IKSMetaStore*, LONG, IUnknown*,
                                   IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::OpenSectionByNumber(const KSSectionNumber*, VARIANT*, IKSContext*, LONG, LONG, IKSMetaStore*,
                                          LONG, IUnknown*, IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::OpenSectionByDataStoreId(const KSSectionNumber*, const KSDataStoreId*, VARIANT*, IKSContext*,
                                               LONG, LONG, IKSMetaStore*, LONG, IUnknown*, IKSSection** s) {
  return SectionNotBuilt(s);
}
HRESULT CKSDataStore::CreateSection(BSTR name, short flags) { return CreateSection2(name, 1, flags); }
HRESULT CKSDataStore::CreateSection2(BSTR, LONG, short) { return SectionNotBuilt(nullptr); }
HRESULT CKSDataStore::get_Sections(VARIANT* sections) {
  if (!sections) return Error().Raise(E_INVALIDARG);
  VariantInit(sections);
  return SectionNotBuilt(nullptr);
}
HRESULT CKSDataStore::get_SectionCount(LONG* count) {
  if (!count) return Error().Raise(E_INVALIDARG);
  *count = 0;
  return NotBuilt();
}
HRESULT CKSDataStore::GetSectionCount(LONG* count) {
  if (!count) return Error().Raise(E_POINTER);
  *count = 0;
  return NotBuilt();
}
HRESULT CKSDataStore::GetSectionRoot(BSTR, IKSItem** root) {
  if (root) *root = nullptr;
  return NotBuilt();
}
HRESULT CKSDataStore::GetDataVersion(REFGUID, LONG* version) {
  if (version) *version = 0;
  return NotBuilt();
}
HRESULT CKSDataStore::SetDataVersion(REFGUID, LONG) { return NotBuilt(); }
HRESULT CKSDataStore::PutDataVersion(REFGUID, LONG) { return NotBuilt(); }
HRESULT CKSDataStore::ResetBehaviorRegistration(REFGUID) { return NotBuilt(); }
HRESULT CKSDataStore::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = 0;
  return NotBuilt();
}
HRESULT CKSDataStore::Reserved2() {
  if (!name_.Get()) return Error().Raise(KSOM_E_NOTCONNECTED);
  return dataServer_ ? E_NOTIMPL : Error().Raise(E_UNEXPECTED);
}
HRESULT CKSDataStore::Reserved3() { return Reserved2(); }
HRESULT CKSDataStore::Import(IKSDataStore*, LONG, IKSProgress*) { return NotBuilt(); }
HRESULT CKSDataStore::ImportEx(IKSDataStore*, IUnknown*, IUnknown*, LONG, IKSProgress*) { return NotBuilt(); }
HRESULT CKSDataStore::PrepareForBackup(IKSProgress*) { return NotBuilt(); }
HRESULT CKSDataStore::UpgradeFromVersion20() { return NotBuilt(); }
HRESULT CKSDataStore::Upgrade() { return NotBuilt(); }
HRESULT CKSDataStore::GetUpgradeStatus(LONG* modelVersion, LONG* dataVersion, LONG* state) {
  for (LONG* out : {modelVersion, dataVersion, state}) {
    if (out) *out = 0;
  }
  return NotBuilt();
}
HRESULT CKSDataStore::get_UpgradeStatus(LONG* state) {
  if (state) *state = 0;
  return NotBuilt();
}
HRESULT CKSDataStore::SetItemOption(REFGUID, LONG) { return NotBuilt(); }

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
