#include "KsDataStoreRegistry.h"

#include "KsRegistryKey.h"

#include "KsDataStoreBehaviors.h"
#include "KsProductRoot.h"
#include "KsVaultAddress.h"

#include <objsrv/KsomErrors.h>

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <vector>

namespace {

constexpr OLECHAR kDataServerClass[] = u"{B34AA9A8-B4A7-11D0-A75B-002018345407}";
constexpr OLECHAR kStreamServiceId[] = u"{164E69E1-45D2-11D3-BBFD-008048C2A9C2}";

// An open registry key closed at scope end.
using Key = KsRegistryKey;

bool SetDword(HKEY key, const OLECHAR* value, DWORD data) {
  return RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) ==
         ERROR_SUCCESS;
}

HRESULT WriteFailed(CKSError& error, const std::u16string& path) {
  return error.Raise(KSOM_E_CANNOT_WRITE_KEY, 0, path.c_str());
}

std::u16string Joined(const std::u16string& folder, const std::u16string& name, const OLECHAR* extension) {
  return KsStoredFilePath(folder, name + extension);
}

bool IsHosted() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\Server\\Cirrine", &key))) return false;
  DWORD hosted = 0;
  const bool on = SUCCEEDED(KsRegQueryDword(key, u"IsHosted", &hosted)) && hosted != 0;
  RegCloseKey(key);
  return on;
}

std::u16string ReadString(HKEY key, const OLECHAR* value) {
  BStr text;
  if (FAILED(KsRegQueryString(key, value, nullptr, &text)) || !text.Get()) return {};
  return std::u16string(text.View());
}

std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  OLECHAR name[512];
  for (DWORD i = 0;; ++i) {
    DWORD size = 512;
    if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

}  // namespace

std::u16string KsInstalledDataStoresPath() { return std::u16string(KsGetProductRoot()) + u"\\Installed DataStores"; }

std::u16string KsDataStoreKeyPath(const std::u16string& name) { return KsInstalledDataStoresPath() + u"\\" + name; }

std::u16string KsStoredFilePath(const std::u16string& folder, const std::u16string& fileName) {
  const bool separated = !folder.empty() && (folder.back() == u'\\' || folder.back() == u'/');
  return folder + (separated ? u"" : u"\\") + fileName;
}

DWORD KsGetDefaultEngine() {
  Key key;
  if (!key.Open(std::u16string(KsGetProductRoot()) + u"\\Quarrystore", KEY_QUERY_VALUE)) return 5;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key.Get(), u"DefaultEngine", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return 5;
  }
  return value;
}

const OLECHAR* KsEmbeddedEngineLibrary(DWORD generation) {
  if (generation == 0 || generation == 1) return u"Quorvel.dll";
  return generation == 5 ? u"qs5.dll" : u"qs3.dll";
}

const OLECHAR* KsOracleEngineLibrary(DWORD generation) {
  if (generation == 0 || generation == 1) return u"QuorvelORA.dll";
  return generation == 5 ? u"qs5ora.dll" : u"qs3ora.dll";
}

HRESULT KsRegisterNewDataStore(CKSError& error, const std::u16string& name, const std::u16string& rootPath) {
  if (name.empty() || rootPath.empty()) return error.Raise(E_INVALIDARG);
  const std::u16string path = KsDataStoreKeyPath(name);
  Key existing;
  if (existing.Open(path, KEY_READ)) return error.Raise(KSOM_E_DATASTOREEXISTS, 0, name.c_str());
  Key store;
  if (!store.Create(path) || !KsSetRegistryString(store.Get(), u"DefaultSection", name)) return WriteFailed(error, path);
  Key dataServer;
  if (!dataServer.Create(path + u"\\DataServer") || !KsSetRegistryString(dataServer.Get(), nullptr, kDataServerClass)) {
    return WriteFailed(error, path + u"\\DataServer");
  }
  HRESULT hr = KsInitRegisterBehaviors(error, name);
  if (FAILED(hr)) return hr;
  Key services;
  const bool servicesWritten =
      services.Create(path + u"\\Services") &&
      KsSetRegistryString(services.Get(), kStreamServiceId,
                IsHosted() ? u"{43691FC7-B702-4F50-8C63-5E4B32982ABC}" : u"{46115012-3B1B-11D1-B41D-002018345407}") &&
      KsSetRegistryString(services.Get(), u"{275D9383-A062-11D0-8697-00004B2068BC}", u"{B34AA9A3-B4A7-11D0-A75B-002018345407}") &&
      KsSetRegistryString(services.Get(), u"{B34AA9AD-B4A7-11D0-A75B-002018345407}", u"{B34AA9A7-B4A7-11D0-A75B-002018345407}");
  if (!servicesWritten) return WriteFailed(error, path + u"\\Services");
  Key streams;
  if (!streams.Create(path + u"\\StreamService") || !KsSetRegistryString(streams.Get(), u"RootPath", rootPath)) {
    return WriteFailed(error, path + u"\\StreamService");
  }
  return S_OK;
}

HRESULT KsInitRegisterBehaviors(CKSError& error, const std::u16string& name) {
  if (KsWriteDataStoreBehaviorList(name) != ERROR_SUCCESS) return WriteFailed(error, KsDataStoreBehaviorListPath(name));
  return S_OK;
}

HRESULT KsWriteEmbeddedEngineValues(CKSError& error, const std::u16string& name, const std::u16string& library,
                                    const std::u16string& dataPath, const std::u16string& tracePath) {
  const std::u16string path = KsDataStoreKeyPath(name) + u"\\CompoundItemService";
  Key key;
  bool ok = key.Create(path) && KsSetRegistryString(key.Get(), u"DllName", library) &&
            KsSetRegistryString(key.Get(), u"Databasename", Joined(dataPath, name, u".hdb"));
  if (ok && !tracePath.empty()) ok = KsSetRegistryString(key.Get(), u"TraceName", Joined(tracePath, name, u".trc"));
  const struct {
    const OLECHAR* value;
    DWORD data;
  } sizes[] = {{u"MaximumCacheSize", 750}, {u"MaximumLogSize", 8}, {u"DetachRetention", 5},
               {u"MinimumSnapshotInterval", 240}, {u"RelativeCacheSize", 70}};
  for (const auto& size : sizes) ok = ok && SetDword(key.Get(), size.value, size.data);
  return ok ? S_OK : WriteFailed(error, path);
}

HRESULT KsWriteOracleEngineValues(CKSError& error, const std::u16string& name, const std::u16string& library,
                                  const std::u16string& dataPath, const std::u16string& tracePath,
                                  const std::u16string& instance, bool isLocal, const std::u16string& schema) {
  const std::u16string path = KsDataStoreKeyPath(name) + u"\\CompoundItemService";
  Key key;
  bool ok = key.Create(path) && KsSetRegistryString(key.Get(), u"DllName", library) &&
            KsSetRegistryString(key.Get(), u"Datastorename", name) && KsSetRegistryString(key.Get(), u"DataPath", dataPath);
  if (ok && !tracePath.empty()) ok = KsSetRegistryString(key.Get(), u"TraceName", Joined(tracePath, name, u".trc"));
  ok = ok && KsSetRegistryString(key.Get(), u"InstanceName", instance) && SetDword(key.Get(), u"IsLocal", isLocal ? 1 : 0);
  if (ok && !schema.empty()) ok = KsSetRegistryString(key.Get(), u"Schemaname", schema);
  return ok ? S_OK : WriteFailed(error, path);
}

HRESULT KsUnshareStreamRoot(CKSError& error, const std::u16string& name) {
  const std::u16string path = KsDataStoreKeyPath(name) + u"\\StreamService";
  Key own;
  if (!own.Open(path, KEY_READ | KEY_SET_VALUE)) return S_OK;
  const std::u16string root = ReadString(own.Get(), u"RootPath");
  if (root.empty()) return S_OK;
  Key installed;
  if (!installed.Open(KsInstalledDataStoresPath(), KEY_READ)) return S_OK;
  for (const std::u16string& other : SubkeyNames(installed.Get())) {
    if (CvIEquals(other, name)) continue;
    Key streams;
    if (!streams.Open(KsDataStoreKeyPath(other) + u"\\StreamService", KEY_READ)) continue;
    if (!CvIEquals(ReadString(streams.Get(), u"RootPath"), root)) continue;
    if (RegDeleteValueW(own.Get(), u"RootPath") != ERROR_SUCCESS) return WriteFailed(error, path);
    return S_OK;
  }
  return S_OK;
}

HRESULT KsDeleteRegistryTree(const std::u16string& path) {
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return E_FAIL;
  // RegDeleteTreeW leaves the key itself.
  const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
  return removed == ERROR_SUCCESS || removed == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}

HRESULT KsReadInstalledValue(const OLECHAR* value, BSTR* out) {
  *out = nullptr;
  Key key;
  if (!key.Open(KsInstalledDataStoresPath(), KEY_READ)) {
    *out = SysAllocString(u"");
    return *out ? S_OK : E_OUTOFMEMORY;
  }
  return KsRegQueryString(key.Get(), value, u"", out);
}

HRESULT KsWriteInstalledValue(CKSError& error, const OLECHAR* value, BSTR text) {
  if (!text) return error.Raise(E_INVALIDARG);
  Key key;
  const std::u16string path = KsInstalledDataStoresPath();
  if (!key.Open(path, KEY_SET_VALUE) || !KsSetRegistryString(key.Get(), value, std::u16string(text, SysStringLen(text)))) {
    return WriteFailed(error, path);
  }
  return S_OK;
}

void KsWriteDateValue(const std::u16string& keyPath, const OLECHAR* value, DATE date) {
  Key key;
  if (!key.Open(keyPath, KEY_SET_VALUE)) return;
  RegSetValueExW(key.Get(), value, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&date), sizeof date);
}

HRESULT KsRememberKnownDataStore(CKSError& error, const std::u16string& computer, const std::u16string& name,
                                 const BYTE (&id)[6]) {
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Known DataStores\\" + computer + u"\\" + name;
  Key key;
  if (!key.Create(path) || !KsSetRegistryString(key.Get(), u"DataStoreID", KsFormatHexId(id, 6))) return WriteFailed(error, path);
  return S_OK;
}
