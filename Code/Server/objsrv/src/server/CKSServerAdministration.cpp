// CKSServer: the states of all data stores, the user database object and the full-text service settings.
#include "CKSServer.h"

#include "KsDataStoreRegistry.h"
#include "KsFullTextSettings.h"
#include "KsGroupMembership.h"
#include "KsManagerCaller.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection.h>

#include <Base/LocalMemory.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>
#include <Security/DataProtection.h>

#include <cstring>
#include <vector>

namespace {

constexpr LONG kNeedsReindexFlag = 16;

std::vector<std::u16string> InstalledNames(HKEY key) {
  std::vector<std::u16string> names;
  std::vector<OLECHAR> name(513);
  for (DWORD index = 0;; ++index) {
    DWORD size = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), size);
  }
  return names;
}

HRESULT PutElement(SAFEARRAY* array, LONG row, LONG column, VARIANT& value) {
  LONG index[2] = {row, column};
  const HRESULT hr = SafeArrayPutElement(array, index, &value);
  VariantClear(&value);
  return hr;
}

}  // namespace

// The upgrade state and state flags of one data store, opened by name; 16 when its full-text index must be
// rebuilt before it can be opened.
HRESULT CKSServer::GetDataStoreState(const std::u16string& name, LONG* state, LONG* flags) {
  *state = *flags = 0;
  ComPtr<IKSDataStore> store;
  HRESULT hr = GetDataStore(BStr(name.c_str()).Get(), &store);
  if (hr == KSOM_E_CANNOTCONNECTTODATASTORE_NEED_REINDEX) *flags = kNeedsReindexFlag;
  if (FAILED(hr)) return hr;
  ComPtr<IKSDataStore4> status;
  hr = Error().Ask(store.Get(), IID_IKSDataStore4, &status);
  if (FAILED(hr)) return hr;
  status->get_UpgradeStatus(state);
  return status->GetStateFlags(flags);
}

// One row per installed data store: name, upgrade state, state flags. A data store that cannot be opened is
// listed with what could be read (a name beginning with "_" is a placeholder: state 3, no flags).
HRESULT CKSServer::GetDataStoreStates(VARIANT* states) {
  if (!states) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string path = KsInstalledDataStoresPath();
    std::vector<std::u16string> names;
    {
      KsRegistryKey key;
      if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
      names = InstalledNames(key.Get());
    }
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(names.size()), 0}, {3, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return Error().Raise(E_OUTOFMEMORY);
    HRESULT hr = S_OK;
    for (LONG row = 0; SUCCEEDED(hr) && row < static_cast<LONG>(names.size()); ++row) {
      LONG state = 3, flags = 0;
      if (names[row].empty() || names[row][0] != u'_') GetDataStoreState(names[row], &state, &flags);
      VARIANT value;
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocString(names[row].c_str());
      hr = value.bstrVal ? PutElement(array, row, 0, value) : E_OUTOFMEMORY;
      value.vt = VT_I4;
      value.lVal = state;
      if (SUCCEEDED(hr)) hr = PutElement(array, row, 1, value);
      value.vt = VT_I4;
      value.lVal = flags;
      if (SUCCEEDED(hr)) hr = PutElement(array, row, 2, value);
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
    Error().ClearErrorInfo();
    VariantClear(states);
    states->vt = VT_ARRAY | VT_VARIANT;
    states->parray = array;
    return S_OK;
  });
}

HRESULT CKSServer::CreateUserDatabaseObject(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return CoCreateInstance(CLSID_ICUserDB, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
}

// The object crosses to the caller as it is: its reads are for anyone connected, its writes check their caller
// themselves (the server's administrators only), in this process.
HRESULT CKSServer::CreateUserDatabase(IUnknown** database) {
  if (!database) return Error().Raise(E_POINTER);
  *database = nullptr;
  const HRESULT hr = CreateUserDatabaseObject(database);
  return FAILED(hr) ? Error().Raise(hr) : hr;
}

// Only the configured server manager account, the local system or the server's own account may administer the
// data stores, change the server's settings or read those that carry a password.
HRESULT CKSServer::ListDataStoreStates(VARIANT* states) {
  if (!states) return Error().Raise(E_INVALIDARG);
  VariantInit(states);
  if (const HRESULT allowed = CheckManagerCaller(); FAILED(allowed)) return allowed;
  return GetDataStoreStates(states);
}

HRESULT CKSServer::CheckManagerCaller() { return KsCheckManagerCaller(Error()); }

HRESULT CKSServer::GetFullTextServiceSettings(BSTR name, LONG* useWindowsSearch, BSTR* machine, BSTR* userName,
                                              BSTR* userDomain, BSTR* password) {
  if (!useWindowsSearch || !machine || !userName || !userDomain || !password) return Error().Raise(E_POINTER);
  *useWindowsSearch = 0;
  *machine = *userName = *userDomain = *password = nullptr;
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  return CvComBoundary([&]() -> HRESULT {
    const HRESULT hr = CheckManagerCaller();
    if (FAILED(hr)) return hr;
    return KsReadFullTextServiceSettings(Error(), static_cast<IKSServer17*>(this), name, useWindowsSearch, machine,
                                         userName, userDomain, password);
  });
}

// Every cached group membership is refilled at its next use (the cache takes its own writer lock).
HRESULT CKSServer::TouchUserGroupCache() {
  KsGroupMembership::Touch();
  return S_OK;
}
