// CKSServer: the states of all data stores, the user database object and the full-text service settings.
#include "CKSServer.h"

#include "KsDataStoreRegistry.h"
#include "KsFullTextSettings.h"
#include "KsGroupMembership.h"
#include "KsManagerCaller.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomParameters.h>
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
// rebuilt before it can be opened. When asked for, the store opened is given to *opened with a reference.
HRESULT CKSServer::GetDataStoreState(const std::u16string& name, LONG* state, LONG* flags, IKSDataStore** opened) {
  *state = *flags = 0;
  ComPtr<IKSDataStore> store;
  HRESULT hr = GetDataStore(BStr(name.c_str()).Get(), &store);
  if (hr == KSOM_E_CANNOTCONNECTTODATASTORE_NEED_REINDEX) *flags = kNeedsReindexFlag;
  if (FAILED(hr)) return hr;
  if (opened) store.CopyTo(opened);
  ComPtr<IKSDataStore4> status;
  hr = Error().Ask(store.Get(), IID_IKSDataStore4, &status);
  if (FAILED(hr)) return hr;
  status->get_UpgradeStatus(state);
  return status->GetStateFlags(flags);
}

// What a list of the vaults shows of a data store beyond its state, read here where the store is open anyway
// (a caller in another process would pay a round trip for each): column 3 the engine's name (empty when unknown),
// 4 the full-text switch (1 on, 0 off, -1 unknown), 5 its sections as get_Sections gives them (empty when they
// cannot be read).
HRESULT CKSServer::PutDataStoreDescription(SAFEARRAY* rows, LONG row, const std::u16string& name,
                                           IKSDataStore* opened) {
  BStr engine;
  LONG fullText = -1;
  ComPtr<IUnknown> parameters;
  if (!name.empty() && name[0] != u'_' &&
      SUCCEEDED(GetDataStoreParameters(BStr(name.c_str()).Get(), &parameters)) && parameters) {
    ComPtr<IKSGenericParameters3> switches;
    ComPtr<IKSGenericParameters> general;
    if (SUCCEEDED(parameters.As(&switches))) general = switches.Get();
    else parameters.As(&general);
    if (general) general->get_EngineName(&engine);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    if (switches && SUCCEEDED(switches->get_EnableFullTextSearch(&enabled))) fullText = enabled ? 1 : 0;
  }
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(engine.Get() ? engine.Get() : u"");
  HRESULT hr = value.bstrVal ? PutElement(rows, row, 3, value) : E_OUTOFMEMORY;
  value.vt = VT_I4;
  value.lVal = fullText;
  if (SUCCEEDED(hr)) hr = PutElement(rows, row, 4, value);
  VariantInit(&value);
  if (opened && FAILED(opened->get_Sections(&value))) VariantClear(&value);
  if (SUCCEEDED(hr)) hr = PutElement(rows, row, 5, value);
  VariantClear(&value);
  return hr;
}

// One row per installed data store: name, upgrade state, state flags (and, described, the columns of
// PutDataStoreDescription). A data store that cannot be opened is listed with what could be read (a name beginning
// with "_" is a placeholder: state 3, no flags).
HRESULT CKSServer::ListDataStoreRows(VARIANT* rows, bool described) {
  return CvComBoundary([&]() -> HRESULT {
    const std::u16string path = KsInstalledDataStoresPath();
    std::vector<std::u16string> names;
    {
      KsRegistryKey key;
      if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
      names = InstalledNames(key.Get());
    }
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(names.size()), 0}, {described ? 6u : 3u, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) return Error().Raise(E_OUTOFMEMORY);
    HRESULT hr = S_OK;
    for (LONG row = 0; SUCCEEDED(hr) && row < static_cast<LONG>(names.size()); ++row) {
      LONG state = 3, flags = 0;
      ComPtr<IKSDataStore> opened;
      if (names[row].empty() || names[row][0] != u'_')
        GetDataStoreState(names[row], &state, &flags, described ? &opened : nullptr);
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
      if (SUCCEEDED(hr) && described) hr = PutDataStoreDescription(array, row, names[row], opened.Get());
    }
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return Error().Raise(hr);
    }
    Error().ClearErrorInfo();
    VariantClear(rows);
    rows->vt = VT_ARRAY | VT_VARIANT;
    rows->parray = array;
    return S_OK;
  });
}

HRESULT CKSServer::GetDataStoreStates(VARIANT* states) {
  if (!states) return Error().Raise(E_INVALIDARG);
  return ListDataStoreRows(states, false);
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
  return ListDataStoreRows(states, true);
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
