#include "CKSServer.h"

#include "CKSDataStore.h"
#include "CLibrary.h"
#include "CDavDbLoaderClient.h"
#include "KsCallerAccount.h"
#include "KsConnectedUsers.h"
#include "KsDataStoreRegistry.h"
#include "KsDefaultRegisterBehaviors.h"
#include "KsEngineLibrary.h"
#include "KsErrorTable.h"
#include "KsExclusiveWork.h"
#include "KsEngineLibraryList.h"
#include "KsPreciseTime.h"
#include "KsProgramFolderLibrary.h"
#include "KsProductRoot.h"
#include "KsRecoveryLogFolder.h"
#include "KsVaultAddress.h"
#include "KsRegistryKey.h"
#include "KsShareOfFolder.h"
#include "CKSQuarrystoreEngineParameters.h"
#include "CKSQuarrystoreParameters.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Directory/NetApi.h>
#include <Files/Files.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Security/Token.h>
#include <Sync/Thread.h>

#include <vector>

namespace {

constexpr HRESULT kEngineBusy = static_cast<HRESULT>(0x80040684);
constexpr HRESULT kEngineIncompatibleSystem = static_cast<HRESULT>(0x8004036C);
constexpr LONG kServerVersion = 9;
constexpr LONG kServerBuild = 6017;

}  // namespace

CKSServer::CKSServer(IUnknown* outer, CLibrary* library)
    : CKSObjectCounter(Aggregated{}, outer), library_(library) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSServer);
  InitTypeInfo(IID_DKSServer11, static_cast<DKSServer11*>(this));
}

CKSServer::~CKSServer() { ForgetAccessTestAccount(); }

namespace {

// The identifiers of the server's main chain, IKSServer .. IKSServer17: one interface pointer answers them all.
const IID* const kServerChain[] = {
    &IID_IKSServer,   &IID_IKSServer2,  &IID_IKSServer3,  &IID_IKSServer4,  &IID_IKSServer5,  &IID_IKSServer6,
    &IID_IKSServer7,  &IID_IKSServer8,  &IID_IKSServer9,  &IID_IKSServer10, &IID_IKSServer11, &IID_IKSServer12,
    &IID_IKSServer13, &IID_IKSServer14, &IID_IKSServer15, &IID_IKSServer16, &IID_IKSServer17,
};

bool IsServerChain(REFIID iid) {
  for (const IID* member : kServerChain) {
    if (iid == *member) return true;
  }
  return iid == IID_IUnknown;
}

}  // namespace

void* CKSServer::GetInterface(REFIID iid) {
  if (IsServerChain(iid)) return static_cast<IKSServer17*>(this);
  if (iid == IID_DKSServer || iid == IID_DKSServer2 || iid == IID_DKSServer3 || iid == IID_DKSServer4 ||
      iid == IID_DKSServer5 || iid == IID_DKSServer6 || iid == IID_DKSServer7 || iid == IID_DKSServer8 ||
      iid == IID_DKSServer9 || iid == IID_DKSServer10 || iid == IID_DKSServer11) {
    return static_cast<DKSServer11*>(this);
  }
  if (iid == IID_IKSExtendedServer) return static_cast<IKSExtendedServer*>(this);
  if (iid == IID_IKSServerInfo || iid == IID_IKSServerInfo2) return static_cast<IKSServerInfo2*>(this);
  if (iid == IID_IKSQuarrystoreLibraryInfoSink) return static_cast<IKSQuarrystoreLibraryInfoSink*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

HRESULT CKSServer::GetDataStore(BSTR address, IKSDataStore** dataStore) {
  if (!dataStore) return Error().Raise(E_INVALIDARG);
  *dataStore = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    const KsVaultAddress parts = KsSplitVaultAddress(address);
    bool local = !parts.hasComputer;
    if (!local) {
      BStr own;
      const HRESULT hr = get_ComputerName(&own);
      if (FAILED(hr)) return MapOpenFailure(hr, address);
      local = _wcsicmp(own.Get(), parts.computer.c_str()) == 0;
    }
    BStr name(parts.hasName ? parts.name.c_str() : nullptr);
    HRESULT hr = local ? OpenLocalDataStore(name.Get(), dataStore) : OpenRemoteDataStore(parts.computer, dataStore);
    if (hr == KSOM_E_DATASTORENOTREGISTERED) hr = NotRegistered(name.Get());
    // A data store held for a check or a repair of this process cannot be opened until that has finished.
    if (FAILED(hr) && local) {
      const HRESULT refused = KsExclusiveWork::RefuseWhileRunning(Error(), BStrText(name.Get()));
      if (FAILED(refused)) return refused;
    }
    return FAILED(hr) ? MapOpenFailure(hr, address) : hr;
  });
}

HRESULT CKSServer::OpenLocalDataStore(BSTR name, IKSDataStore** dataStore) {
  return KsNewDataStore(library_.Get(), name, static_cast<IKSExtendedServer*>(this), Error(), dataStore);
}

// Remote activation of the other computer's vault server does not exist yet: the computer answers as an
// unreachable one does.
HRESULT CKSServer::OpenRemoteDataStore(const std::u16string& computer, IKSDataStore** dataStore) {
  *dataStore = nullptr;
  Error().Raise(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
  return Error().Raise(KSOM_E_CANNOTSTARTREMOTESERVER, 1, computer.c_str());
}

// A data store that is not registered is named as such to the caller; which registry key the library could not
// read is the server's own business.
HRESULT CKSServer::NotRegistered(BSTR name) {
  Error().Clear();
  return Error().Raise(KSOM_E_DATASTORENOTREGISTERED, 0, name ? name : u"");
}

HRESULT CKSServer::MapOpenFailure(HRESULT hr, BSTR address) {
  const OLECHAR* insert = address ? address : u"";
  if (hr == kEngineBusy) return Error().Raise(KSOM_E_SERVERBUSY, 1);
  if (hr == kEngineIncompatibleSystem) return Error().Raise(KSOM_E_CANNOTCONNECTTODATASTORE_NEED_REINDEX, 1, insert);
  return Error().Raise(KSOM_E_CANNOTCONNECTTODATASTORE, 1, insert);
}

HRESULT CKSServer::get_ComputerName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  std::u16string computer;
  if (!KsGetLocalComputerName(computer)) return Error().Raise(KSOM_E_COMPUTERNAMENOTREGISTERED);
  *name = SysAllocString(KsDisplayComputerName(computer).c_str());
  return *name ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

namespace {

// The upgrade status is the server's own bookkeeping of the data store, read under the server's identity: an
// impersonated caller may not open the store's data directly, and what the caller may see is decided by the
// vault access test alone. The caller's impersonation is put back afterwards.
LONG UpgradeStatusAsServer(IKSDataStore* store) {
  ComPtr<IKSDataStore3> versioned;
  if (FAILED(store->QueryInterface(IID_IKSDataStore3, reinterpret_cast<void**>(versioned.ReleaseAndGetAddressOf())))) {
    return 0;
  }
  HANDLE caller = nullptr;
  const bool impersonating = OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &caller);
  if (impersonating) RevertToSelf();
  LONG status = 0;
  if (FAILED(versioned->get_UpgradeStatus(&status))) status = 0;
  if (impersonating) {
    SetThreadToken(nullptr, caller);
    CloseHandle(caller);
  }
  return status;
}

}  // namespace

// Keeps the data stores whose upgrade status is 3 (up to date); a data store that cannot be opened, or whose
// status cannot be read, is left out.
// With "HideVaultIfUserHasNoAccess" on, a data store whose default vault the caller cannot open is left out too.
HRESULT CKSServer::GetInstalledDataStores(VARIANT* names) {
  if (!names) return Error().Raise(E_INVALIDARG);
  VariantInit(names);
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string path = KsInstalledDataStoresPath();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
    }
    VARIANT_BOOL hideFlag = VARIANT_FALSE;
    const bool hide = SUCCEEDED(get_HideVaultIfUserHasNoAccess(&hideFlag)) && hideFlag;
    std::vector<BStr> kept;
    OLECHAR subkey[512];
    for (DWORD i = 0;; ++i) {
      DWORD size = 512;
      if (RegEnumKeyExW(key, i, subkey, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (subkey[0] == u'_') continue;
      ComPtr<IKSDataStore> store;
      BStr name(subkey);
      if (FAILED(GetDataStore(name.Get(), &store))) continue;
      if (UpgradeStatusAsServer(store.Get()) != 3) continue;
      if (hide) {
        bool visible = false;
        if (FAILED(CanUserSeeDataStore(store.Get(), &visible)) || !visible) continue;
      }
      kept.push_back(std::move(name));
    }
    RegCloseKey(key);
    Error().ClearErrorInfo();
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(kept.size()));
    if (!array) return Error().Raise(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(kept.size()); ++i) {
      VARIANT element;
      element.vt = VT_BSTR;
      element.bstrVal = kept[i].Get();
      SafeArrayPutElement(array, &i, &element);
    }
    names->vt = VT_ARRAY | VT_VARIANT;
    names->parray = array;
    return S_OK;
  });
}

HRESULT CKSServer::get_ServerTimeGMT(DATE* now) {
  if (!now) return Error().Raise(E_INVALIDARG);
  *now = KsGetPreciseSystemDate();
  return S_OK;
}

namespace {

std::u16string ServerKeyPath() { return std::u16string(KsGetProductRoot()) + u"\\Server"; }

HRESULT Handout(CKSError& error, const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : error.Raise(E_OUTOFMEMORY);
}

// The share part of a network path ("\\computer\share\rest": from the backslash after the computer on) in lower
// case; the computer keeps its case.
void LowerSharePart(std::u16string& path) {
  const size_t share = path.size() > 2 ? path.find(u'\\', 2) : std::u16string::npos;
  if (share == std::u16string::npos) return;
  path.replace(share, std::u16string::npos, CvToLower(std::u16string_view(path).substr(share)));
}

}  // namespace

// The whole stored value is read (a longer path is not cut), and the folder must exist.
HRESULT CKSServer::get_SharedFolder(BSTR* folder) {
  if (!folder) return Error().Raise(E_INVALIDARG);
  *folder = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string path = ServerKeyPath();
    KsRegistryKey key;
    if (!key.Create(path)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
    BStr stored;
    if (FAILED(KsRegQueryString(key.Get(), u"SharedFolder", nullptr, &stored)) || !stored.Get() || !*stored.Get()) {
      return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
    }
    const std::u16string text(stored.View().substr(0, stored.View().find(u'\0')));
    if (text.empty()) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
    if (GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return Error().Raise(KSOM_E_FOLDERNOTFOUND, 0, text.c_str());
    }
    return Handout(Error(), text, folder);
  });
}

HRESULT CKSServer::put_SharedFolder(BSTR folder) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!folder) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string path = ServerKeyPath();
    KsRegistryKey key;
    if (!key.Create(path)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
    if (FAILED(KsRegSetString(key.Get(), u"SharedFolder", folder))) {
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, u"SharedFolder");
    }
    return S_OK;
  });
}

HRESULT CKSServer::get_SharedFolderUNC(BSTR* path) {
  if (!path) return Error().Raise(E_INVALIDARG);
  *path = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    BStr folder;
    HRESULT hr = get_SharedFolder(&folder);
    if (FAILED(hr)) return hr;
    BStr computer;
    hr = get_ComputerName(&computer);
    if (FAILED(hr)) return hr;
    std::u16string share;
    hr = KsFindShareOfFolder(Error(), std::u16string(folder.View()), share);
    if (FAILED(hr)) return hr;
    return Handout(Error(), u"\\\\" + std::u16string(computer.View()) + u"\\" + share, path);
  });
}

// Empty: the share "KS" of this computer; a network path or a local path as it is; any other text is a share
// name of this computer.
HRESULT CKSServer::get_KSFSSharePath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    std::u16string value;
    HKEY key = nullptr;
    if (SUCCEEDED(KsOpenProductKey(u"\\OML\\KSFSSharePath", &key))) {
      BStr stored;
      if (SUCCEEDED(KsRegQueryString(key, nullptr, u"", &stored)) && stored.Get()) {
        value = std::u16string(stored.View().substr(0, stored.View().find(u'\0'))).substr(0, 260);
      }
      RegCloseKey(key);
    }
    std::u16string result;
    const bool network = value.size() >= 2 && value[0] == u'\\' && value[1] == u'\\';
    const bool local = value.size() >= 2 && value[1] == u':';
    if (network || local) {
      result = value;
    } else {
      std::u16string computer;
      if (!KsGetLocalComputerName(computer)) return Error().Raise(KSOM_E_COMPUTERNAMENOTREGISTERED);
      result = u"\\\\" + computer + u"\\" + (value.empty() ? std::u16string(u"KS") : value);
    }
    if (!local) LowerSharePart(result);
    return Handout(Error(), result, path);
  });
}

// Creating, deleting and configuring data stores is for the server's manager only (CheckManagerCaller).
HRESULT CKSServer::DeleteDataStore(BSTR name) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string text = BStrText(name);
    KsCloseDatabaseInServer(name);
    // Full-text search is switched off by the server settings, which do not exist yet: nothing to switch.
    BSTR given = SysAllocString(name);
    ComPtr<IUnknown> made;
    HRESULT hr = library_->CreateDataServer(Error(), &given, FALSE, &made);
    SysFreeString(given);
    ComPtr<IKSDataServer> dataServer;
    if (SUCCEEDED(hr)) hr = KsUnshareStreamRoot(Error(), text);
    if (SUCCEEDED(hr)) hr = made.As(&dataServer);
    if (SUCCEEDED(hr)) {
      hr = dataServer->Delete(BStr(KsDataStoreKeyPath(text).c_str()).Get());
      if (FAILED(hr)) Error().CopyErrorInfo(hr, dataServer.Get()), Error().LogIfListed(hr);
    }
    const bool lastRegistered = lastRegisteredName_.Get() && _wcsicmp(lastRegisteredName_.Get(), name) == 0;
    if (SUCCEEDED(hr) || lastRegistered) {
      const HRESULT removed = KsDeleteRegistryTree(KsDataStoreKeyPath(text));
      if (SUCCEEDED(hr) && FAILED(removed)) return Error().Raise(removed);
    }
    return hr;
  });
}

// The engine library named by "DllName" is looked for in the host program's folder only (a name with a folder
// in it is refused), never through the library search order.
HRESULT CKSServer::GetDataStoreParameters(BSTR name, IUnknown** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    HKEY key = nullptr;
    const std::u16string path = KsDataStoreKeyPath(BStrText(name)) + u"\\CompoundItemService";
    if (!name || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return Error().Raise(KSOM_E_DATASTORENOTREGISTERED, 0, name ? name : u"");
    }
    BStr stored;
    const HRESULT read = KsRegQueryString(key, u"DllName", nullptr, &stored);
    RegCloseKey(key);
    std::u16string library = SUCCEEDED(read) && stored.Get() ? std::u16string(stored.View()).substr(0, 260) : u"";
    if (library.empty()) library = u"Quorvel.dll";
    if (!KsProgramFolderLibrary::Present(library)) {
      return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    }
    const int32_t engine = KsGetEngineLibraryType(library.c_str());
    switch (engine) {
      case 1: case 7: case 10: {  // the embedded engine's parameters
        ComPtr<CKSQuarrystoreParameters> made;
        made.Attach(new CKSQuarrystoreParameters(BStrText(name), KsGetEngineName(engine)));
        return Error().Ask(static_cast<IKSQuarrystoreParameters*>(made.Get()), IID_IUnknown, parameters);
      }
      case 2: case 8: case 11:  // the server database back end's
      case 3: case 9: case 12:  // Oracle's
        return NewServerKindParameters(engine, name, parameters);
      default:
        return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    }
  });
}

HRESULT CKSServer::CreateDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR tracePath) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!dataPath || !*dataPath) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const OLECHAR* library = KsEmbeddedEngineLibrary(KsGetDefaultEngine());
    if (!KsProgramFolderLibrary::Present(library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    const std::u16string text = BStrText(name);
    HRESULT hr = KsRegisterNewDataStore(Error(), text, BStrText(rootPath));
    if (FAILED(hr)) return hr;
    lastRegisteredName_ = BStr(text.c_str());
    hr = KsWriteEmbeddedEngineValues(Error(), text, library, BStrText(dataPath), BStrText(tracePath));
    if (FAILED(hr)) return hr;
    hr = CreateDataStoreDatabase(text);
    if (SUCCEEDED(hr)) GiveRecoveryLogFolder(text, BStrText(dataPath), BStrText(rootPath));
    return hr;
  });
}

// Informational for the creation: a data store left without the folder is still made, and its recovery logs then
// name the setting that is missing.
void CKSServer::GiveRecoveryLogFolder(const std::u16string& name, const std::u16string& dataFolder,
                                      const std::u16string& streamRoot) {
  KsGiveRecoveryLogFolder(name, KsRecoveryLogFolderIn(KsDataStoreOwnFolder(dataFolder, streamRoot)), false);
}

// A failed creation removes the data store again, but only when the engine did not refuse because a database
// of that name was there already: that database belongs to someone else and must not be deleted.
HRESULT CKSServer::CreateDataStoreDatabase(const std::u16string& name) {
  BSTR given = SysAllocString(name.c_str());
  ComPtr<IUnknown> made;
  HRESULT hr = library_->CreateDataServer(Error(), &given, FALSE, &made);
  SysFreeString(given);
  ComPtr<IKSDataServer> dataServer;
  if (SUCCEEDED(hr)) hr = made.As(&dataServer);
  if (SUCCEEDED(hr)) {
    hr = dataServer->CreateDatabase(BStr(KsDataStoreKeyPath(name).c_str()).Get());
    if (FAILED(hr)) Error().CopyErrorInfo(hr, dataServer.Get());
  }
  if (SUCCEEDED(hr)) {
    KsWriteDateValue(KsDataStoreKeyPath(name), u"LastSuccessfulPrepareForBackup", KsGetPreciseSystemDate());
    ComPtr<IKSDataStore> opened;
    BStr address(name.c_str());
    hr = GetDataStore(address.Get(), &opened);
    if (SUCCEEDED(hr)) return hr;
  }
  CKSError kept;
  kept.AssignFrom(Error());
  if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) {
    DeleteDataStore(BStr(name.c_str()).Get());
  }
  KsDeleteRegistryTree(KsDataStoreKeyPath(name));
  Error().AssignFrom(kept);
  Error().Publish();
  return hr;
}

// No Oracle back end exists on this system, so its engine library is never found and the creation ends with
// KSOM_E_ENGINENOTAVAILABLE after the argument checks, as for any missing engine library.
HRESULT CKSServer::CreateOracleDataStore(BSTR name, BSTR rootPath, BSTR dataPath, BSTR, BSTR, BSTR tracePath,
                                         BSTR instanceName, VARIANT_BOOL isLocal) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  if (!name || !*name || !dataPath || !*dataPath) return Error().Raise(E_INVALIDARG);
  const std::u16string instance = instanceName && *instanceName ? BStrText(instanceName) : BStrText(name);
  if (instance.size() > 259) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const OLECHAR* library = KsOracleEngineLibrary(KsGetDefaultEngine());
    if (!KsProgramFolderLibrary::Present(library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    const std::u16string text = BStrText(name);
    HRESULT hr = KsRegisterNewDataStore(Error(), text, BStrText(rootPath));
    if (FAILED(hr)) return hr;
    lastRegisteredName_ = BStr(text.c_str());
    hr = KsWriteOracleEngineValues(Error(), text, library, BStrText(dataPath), BStrText(tracePath), instance,
                                   isLocal != VARIANT_FALSE, std::u16string());
    return FAILED(hr) ? hr : CreateDataStoreDatabase(text);
  });
}

HRESULT CKSServer::get_DefaultDataPath(BSTR* path) {
  if (!path) return Error().Raise(E_INVALIDARG);
  return KsReadInstalledValue(u"DefaultDataPath", path);
}
HRESULT CKSServer::put_DefaultDataPath(BSTR path) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return KsWriteInstalledValue(Error(), u"DefaultDataPath", path);
}
HRESULT CKSServer::get_DefaultDataStore(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  return KsReadInstalledValue(u"DefaultDataStore", name);
}
HRESULT CKSServer::put_DefaultDataStore(BSTR name) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return KsWriteInstalledValue(Error(), u"DefaultDataStore", name);
}

HRESULT CKSServer::get_DefaultRegisterBehaviors(VARIANT* behaviors) {
  if (!behaviors) return Error().Raise(E_INVALIDARG);
  VariantInit(behaviors);
  return CvComBoundary([&] { return KsReadDefaultRegisterBehaviors(Error(), behaviors); });
}
HRESULT CKSServer::put_DefaultRegisterBehaviors(VARIANT behaviors) {
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return CvComBoundary([&] { return KsWriteDefaultRegisterBehaviors(Error(), behaviors); });
}
// The workgroup or domain of this computer.
HRESULT CKSServer::get_DomainName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    LPBYTE buffer = nullptr;
    if (NetWkstaGetInfo(nullptr, 100, &buffer) != NERR_Success) return Error().Raise(E_FAIL);
    const auto* info = reinterpret_cast<const WKSTA_INFO_100*>(buffer);
    const std::u16string group = info->wki100_langroup ? info->wki100_langroup : u"";
    NetApiBufferFree(buffer);
    return Handout(Error(), group, name);
  });
}
// The library of the default engine generation is looked for in the host program's folder only, as for a data
// store's parameters.
HRESULT CKSServer::GetQuarrystoreEngineParameters(IUnknown** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    const OLECHAR* library = KsEmbeddedEngineLibrary(KsGetDefaultEngine());
    if (!KsProgramFolderLibrary::Present(library)) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    ComPtr<CKSQuarrystoreEngineParameters> made;
    made.Attach(new CKSQuarrystoreEngineParameters(library));
    return Error().Ask(static_cast<IKSQuarrystoreEngineParameters*>(made.Get()), IID_IUnknown, parameters);
  });
}

HRESULT CKSServer::RegisterRemoteDataStore(IUnknown* dataStore) {
  if (!dataStore) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IKSExtendedDataStore> extended;
    HRESULT hr = dataStore->QueryInterface(IID_IKSExtendedDataStore, reinterpret_cast<void**>(&extended));
    KSDataStoreId id{};
    BStr address;
    if (SUCCEEDED(hr)) hr = extended->get_DataStoreId(&id);
    if (SUCCEEDED(hr)) hr = extended->get_Address(&address);
    if (FAILED(hr)) return Error().CopyErrorInfo(hr, extended ? extended.Get() : dataStore);
    const KsVaultAddress parts = KsSplitVaultAddress(address.Get());
    BStr own;
    hr = get_ComputerName(&own);
    if (FAILED(hr) || !parts.hasComputer || !parts.hasName || _wcsicmp(own.Get(), parts.computer.c_str()) == 0) {
      return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTREGISTERREMOTEDS, 1, address.Get()) : S_OK;
    }
    hr = KsRememberKnownDataStore(Error(), parts.computer, parts.name, id.bytes);
    return FAILED(hr) ? Error().Raise(KSOM_E_CANNOTREGISTERREMOTEDS, 1, address.Get()) : S_OK;
  });
}

HRESULT CKSServer::get_IsAggregated(LONG* aggregated) {
  if (!aggregated) return Error().Raise(E_INVALIDARG);
  *aggregated = Outer() ? 1 : 0;
  return S_OK;
}

// The host's counter is kept as given: it is neither counted nor checked and must outlive the statistics reads.
HRESULT CKSServer::SetStatisticsCounter(LONG* counter) {
  KsSetEngineStatisticsCounter(counter);
  return S_OK;
}

namespace {

// [account, running calls, sections, CPU milliseconds] of one connected user.
HRESULT UserRow(const KsConnectedUser& user, VARIANT* row) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  if (!array) return E_OUTOFMEMORY;
  VariantValue cells[4] = {VariantValue(user.account.Get()), VariantValue(user.runningCalls),
                           VariantValue(user.sectionCount), VariantValue(user.cpuMilliseconds)};
  HRESULT hr = S_OK;
  for (LONG i = 0; i < 4 && SUCCEEDED(hr); ++i) hr = SafeArrayPutElement(array, &i, cells[i].Ptr());
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  row->vt = VT_ARRAY | VT_VARIANT;
  row->parray = array;
  return S_OK;
}

}  // namespace

HRESULT CKSServer::GetConnectedUsers(VARIANT* users) {
  if (!users) return Error().Raise(E_INVALIDARG);
  VariantInit(users);
  return CvComBoundary([&]() -> HRESULT {
    std::vector<KsConnectedUser> list;
    HRESULT hr = KsConnectedUserSnapshot(&list);
    if (FAILED(hr)) return Error().Raise(hr);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(list.size()));
    if (!array) return Error().Raise(E_OUTOFMEMORY);
    for (LONG i = 0; i < static_cast<LONG>(list.size()) && SUCCEEDED(hr); ++i) {
      VariantValue row;
      hr = UserRow(list[i], &row);
      if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, &i, row.Ptr());
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
    users->vt = VT_ARRAY | VT_VARIANT;
    users->parray = array;
    return S_OK;
  });
}
HRESULT CKSServer::get_ServerVersion(LONG* version) {
  if (!version) return Error().Raise(E_INVALIDARG);
  *version = kServerVersion;
  return S_OK;
}
HRESULT CKSServer::get_ServerBuild(LONG* build) {
  if (!build) return Error().Raise(E_INVALIDARG);
  *build = kServerBuild;
  return S_OK;
}
HRESULT CKSServer::GetUserCPUTime(BSTR account, double* milliseconds) {
  if (!milliseconds) return Error().Raise(E_INVALIDARG);
  *milliseconds = 0;
  return CvComBoundary([&]() -> HRESULT {
    BStr name(account && *account ? account : nullptr);
    if (!name.Get()) {
      const HRESULT hr = KsGetCallerAccountName(&Error(), name);
      if (FAILED(hr)) return hr;
    }
    const HRESULT hr = KsConnectedUserCpuTime(name, milliseconds);
    if (hr == S_FALSE) return Error().Raise(KSOM_E_USERNOTCONNECTED, 0, name.Get());
    return FAILED(hr) ? Error().Raise(hr) : S_OK;
  });
}
namespace {

// The library's file name without folder and extension.
std::u16string LibraryBaseName(const std::u16string& library) {
  const size_t slash = library.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? library : library.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  return name;
}

// [name, statistics] of one library (both copied into the row).
HRESULT LibraryRow(const std::u16string& name, VARIANT* statistics, VARIANT* row) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  if (!array) return E_OUTOFMEMORY;
  VariantValue first(name.c_str());
  LONG index = 0;
  HRESULT hr = SafeArrayPutElement(array, &index, first.Ptr());
  index = 1;
  if (SUCCEEDED(hr)) hr = SafeArrayPutElement(array, &index, statistics);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return hr;
  }
  row->vt = VT_ARRAY | VT_VARIANT;
  row->parray = array;
  return S_OK;
}

}  // namespace

// Only libraries still loaded in this process are asked. The outcome is that of the last library asked; with
// none asked, the engine is not available.
HRESULT CKSServer::GetEngineStatistics(LONG engineType, VARIANT* statistics) {
  if (!statistics) return Error().Raise(E_POINTER);
  VariantInit(statistics);
  return CvComBoundary([&]() -> HRESULT {
    std::vector<VariantValue> rows;
    HRESULT last = S_OK;
    for (const KsEngineLibraryEntry& entry : KsEngineLibraryListSnapshot()) {
      if (entry.engineType != engineType || !GetModuleHandleW(entry.libraryName.c_str())) continue;
      VariantValue counters;
      last = KsGetLibraryStatistics(entry.libraryName.c_str(), engineType, counters.Ptr());
      const std::u16string name = LibraryBaseName(entry.libraryName);
      if (SUCCEEDED(last) && name.empty()) last = E_FAIL;
      if (FAILED(last)) continue;
      VariantValue row;
      last = LibraryRow(name, counters.Ptr(), row.Ptr());
      if (SUCCEEDED(last)) rows.push_back(std::move(row));
    }
    if (FAILED(last)) return Error().Raise(last);
    if (rows.empty()) return Error().Raise(KSOM_E_ENGINENOTAVAILABLE);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(rows.size()));
    if (!array) return Error().Raise(E_OUTOFMEMORY);
    HRESULT hr = S_OK;
    for (LONG i = 0; i < static_cast<LONG>(rows.size()) && SUCCEEDED(hr); ++i) {
      hr = SafeArrayPutElement(array, &i, rows[i].Ptr());
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
    statistics->vt = VT_ARRAY | VT_VARIANT;
    statistics->parray = array;
    return S_OK;
  });
}

HRESULT CKSServer::LibraryLoaded(BSTR keyPath, LONG engineType, BSTR libraryName) {
  const HRESULT hr = CvComBoundary([&] { return KsRecordEngineLibraryLoaded(keyPath, engineType, libraryName); });
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

HRESULT CKSServer::LibraryUnloaded(BSTR keyPath, BSTR libraryName) {
  if (!keyPath || !libraryName) return Error().Raise(E_POINTER);
  if (!*keyPath || !*libraryName) return Error().Raise(E_INVALIDARG);
  return S_OK;
}

HRESULT CKSServer::Unused29() { return E_NOTIMPL; }
HRESULT CKSServer::Unused30() { return E_NOTIMPL; }
HRESULT CKSServer::Unused31() { return E_NOTIMPL; }
HRESULT CKSServer::Unused38() { return E_NOTIMPL; }

// ---- The automation face

// object must be read after the call that makes it has returned (arguments are evaluated in no fixed order).
HRESULT CKSServer::DispatchFace(HRESULT hr, IUnknown* object, IDispatch** out) {
  if (FAILED(hr)) return hr;
  if (!object) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(object, IID_IDispatch, out);
}

HRESULT CKSServer::GetDataStore(BSTR address, IDispatch** dataStore) {
  if (!dataStore) return Error().Raise(E_INVALIDARG);
  *dataStore = nullptr;
  ComPtr<IKSDataStore> store;
  const HRESULT hr = GetDataStore(address, &store);
  if (FAILED(hr)) return hr;
  return Error().Ask(store.Get(), IID_DKSDataStore, reinterpret_cast<DKSDataStore**>(dataStore));
}

HRESULT CKSServer::GetDataStoreParameters(BSTR name, IDispatch** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = GetDataStoreParameters(name, &made);
  return DispatchFace(hr, made.Get(), parameters);
}

HRESULT CKSServer::GetQuarrystoreEngineParameters(IDispatch** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = GetQuarrystoreEngineParameters(&made);
  return DispatchFace(hr, made.Get(), parameters);
}

HRESULT CKSServer::GetSQLEngineParameters(IDispatch** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = GetSQLEngineParameters(&made);
  return DispatchFace(hr, made.Get(), parameters);
}

HRESULT CKSServer::GetOracleEngineParameters(IDispatch** parameters) {
  if (!parameters) return Error().Raise(E_INVALIDARG);
  *parameters = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = GetOracleEngineParameters(&made);
  return DispatchFace(hr, made.Get(), parameters);
}

HRESULT KsNewServerObject(IUnknown* outer, CLibrary* library, CKSBase** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!outer || !library) return E_INVALIDARG;
  return CvComBoundary([&]() -> HRESULT {
    *object = new CKSServer(outer, library);
    return S_OK;
  });
}
