#include "CKSGenericParameters.h"

#include "KsDataStoreRegistry.h"
#include "KsErrorTable.h"
#include "KsRegistryKey.h"

#include <objsrv/KsomErrors.h>

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <vector>

namespace {

// Texts are written up to 260 characters and read back up to the same length, so that what was stored reads back
// whole.
constexpr size_t kMaxText = 260;
constexpr DWORD kWriteAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

}  // namespace

CKSGenericParameters::CKSGenericParameters(std::u16string dataStoreName, std::u16string engineName)
    : CKSObjectCounter(nullptr), dataStoreName_(std::move(dataStoreName)), engineName_(std::move(engineName)) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_IKSGenericParameters);
}

CKSGenericParameters::~CKSGenericParameters() = default;

void* CKSGenericParameters::GetInterface(REFIID iid) {
  if (iid == IID_IKSGenericParameters || iid == IID_IKSGenericParameters2 || iid == IID_IKSGenericParameters3 ||
      iid == IID_IKSGenericParameters4) {
    return static_cast<IKSGenericParameters4*>(this);
  }
  return CKSObjectCounter::GetInterface(iid);
}

// ---- Where the values live

const OLECHAR* CKSGenericParameters::ServiceOf(Where where) {
  switch (where) {
    case Where::CompoundItemService: return u"CompoundItemService";
    case Where::StreamService: return u"StreamService";
    case Where::DataStoreKey: break;
  }
  return nullptr;
}

std::u16string CKSGenericParameters::KeyPath(Where where) const {
  std::u16string path = KsInstalledDataStoresPath();
  if (!dataStoreName_.empty()) path += u"\\" + dataStoreName_;
  if (const OLECHAR* service = ServiceOf(where)) path += std::u16string(u"\\") + service;
  return path;
}

// The container key must exist; the data store's and the service's subkeys are made when missing.
HRESULT CKSGenericParameters::OpenForWrite(Where where, HKEY* key) {
  *key = nullptr;
  const std::u16string container = KsInstalledDataStoresPath();
  KsRegistryKey current;
  if (!current.Open(container, kWriteAccess)) return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, container.c_str());
  std::vector<std::u16string> below;
  if (!dataStoreName_.empty()) below.push_back(dataStoreName_);
  if (const OLECHAR* service = ServiceOf(where)) below.emplace_back(service);
  for (const std::u16string& subkey : below) {
    KsRegistryKey next;
    if (!next.CreateBelow(current.Get(), subkey, kWriteAccess)) {
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, KeyPath(where).c_str());
    }
    std::swap(*current.Out(), *next.Out());
  }
  std::swap(*key, *current.Out());
  return S_OK;
}

HRESULT CKSGenericParameters::ReadText(Where where, const OLECHAR* value, const OLECHAR* fallback,
                                       std::u16string& text, bool* present) {
  if (present) *present = false;
  text = fallback;
  const std::u16string path = KeyPath(where);
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return S_OK;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return S_OK;
  std::u16string buffer(size / sizeof(OLECHAR) + 1, u'\0');
  if (RegQueryValueExW(key.Get(), value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
      ERROR_SUCCESS) {
    return S_OK;
  }
  buffer.resize(std::min(buffer.find(u'\0'), kMaxText));
  text = std::move(buffer);
  if (present) *present = true;
  return S_OK;
}

HRESULT CKSGenericParameters::ReadNumber(Where where, const OLECHAR* value, DWORD fallback, DWORD& data,
                                         bool* present) {
  if (present) *present = false;
  data = fallback;
  const std::u16string path = KeyPath(where);
  KsRegistryKey key;
  if (!key.Open(path, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, path.c_str());
  DWORD read = 0;
  DWORD size = sizeof read;
  if (RegQueryValueExW(key.Get(), value, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS) {
    return S_OK;
  }
  data = read;
  if (present) *present = true;
  return S_OK;
}

HRESULT CKSGenericParameters::Handout(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSGenericParameters::GetNumber(Where where, const OLECHAR* value, DWORD fallback, LONG* out) {
  if (!out) return Error().Raise(E_INVALIDARG);
  DWORD data = fallback;
  const HRESULT hr = ReadNumber(where, value, fallback, data);
  *out = static_cast<LONG>(data);
  return hr;
}

HRESULT CKSGenericParameters::PutNumber(Where where, const OLECHAR* value, DWORD data) {
  HKEY opened = nullptr;
  HRESULT hr = OpenForWrite(where, &opened);
  if (FAILED(hr)) return hr;
  KsRegistryKey key;
  *key.Out() = opened;
  if (RegSetValueExW(key.Get(), value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data) !=
      ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value);
  }
  return S_OK;
}

HRESULT CKSGenericParameters::GetFlag(Where where, const OLECHAR* value, VARIANT_BOOL* out, HRESULT nullOut) {
  if (!out) return Error().Raise(nullOut);
  DWORD data = 0;
  const HRESULT hr = ReadNumber(where, value, 0, data);
  *out = data ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CKSGenericParameters::GetText(Where where, const OLECHAR* value, const OLECHAR* fallback, BSTR* out) {
  if (!out) return Error().Raise(E_POINTER);
  *out = nullptr;
  std::u16string text;
  const HRESULT hr = ReadText(where, value, fallback, text);
  return FAILED(hr) ? hr : Handout(text, out);
}

HRESULT CKSGenericParameters::PutText(Where where, const OLECHAR* value, BSTR text) {
  const std::u16string data = BStrText(text);
  if (data.size() > kMaxText) return Error().Raise(E_INVALIDARG);
  HKEY opened = nullptr;
  const HRESULT hr = OpenForWrite(where, &opened);
  if (FAILED(hr)) return hr;
  KsRegistryKey key;
  *key.Out() = opened;
  if (RegSetValueExW(key.Get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(OLECHAR))) != ERROR_SUCCESS) {
    return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value);
  }
  return S_OK;
}

HRESULT CKSGenericParameters::DeleteValues(Where where, std::initializer_list<const OLECHAR*> values) {
  HKEY opened = nullptr;
  const HRESULT hr = OpenForWrite(where, &opened);
  if (FAILED(hr)) return hr;
  KsRegistryKey key;
  *key.Out() = opened;
  for (const OLECHAR* value : values) {
    const LSTATUS status = RegDeleteValueW(key.Get(), value);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      return Error().Raise(KSOM_E_CANNOT_WRITE_KEY, 0, value);
    }
  }
  return S_OK;
}

// ---- Paths computed from other values

HRESULT CKSGenericParameters::DataPathText(std::u16string& path) {
  return ReadText(Where::CompoundItemService, u"DataPath", u"", path);
}

// A local data path that is missing, empty or cannot be read falls back to the data path.
HRESULT CKSGenericParameters::LocalDataPathText(std::u16string& path) {
  const HRESULT hr = ReadText(Where::CompoundItemService, u"LocalDataPath", u"", path);
  if (FAILED(hr)) Error().ClearErrorInfo();
  if (SUCCEEDED(hr) && !path.empty()) return S_OK;
  return DataPathText(path);
}

HRESULT CKSGenericParameters::FullTextBaseFolder(std::u16string& folder) {
  const std::u16string container = KsInstalledDataStoresPath();
  KsRegistryKey key;
  if (!key.Open(container, KEY_READ)) return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, container.c_str());
  DWORD type = 0;
  DWORD data = 0;
  DWORD size = sizeof data;
  const LSTATUS status =
      RegQueryValueExW(key.Get(), u"FullTextInLocalDataPath", nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  if (status == ERROR_FILE_NOT_FOUND) return ReadText(Where::StreamService, u"RootPath", u"", folder);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) {
    return Error().Raise(KSOM_E_CANNOT_READ_KEY, 0, u"FullTextInLocalDataPath");
  }
  return data ? LocalDataPathText(folder) : ReadText(Where::StreamService, u"RootPath", u"", folder);
}

// ---- IKSGenericParameters

HRESULT CKSGenericParameters::get_DataStoreName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  return Handout(dataStoreName_, name);
}

HRESULT CKSGenericParameters::get_BackupLocation(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  std::u16string text;
  HRESULT hr = ReadText(Where::CompoundItemService, u"BackupLocation", u"", text);
  if (SUCCEEDED(hr) && text.empty()) {
    hr = LocalDataPathText(text);
    text += u"\\Backup";
  }
  return FAILED(hr) ? hr : Handout(text, path);
}
HRESULT CKSGenericParameters::put_BackupLocation(BSTR path) {
  return PutText(Where::CompoundItemService, u"BackupLocation", path);
}

HRESULT CKSGenericParameters::get_TraceOn(VARIANT_BOOL* on) {
  return GetFlag(Where::CompoundItemService, u"TraceOn", on, E_INVALIDARG);
}
HRESULT CKSGenericParameters::put_TraceOn(VARIANT_BOOL on) {
  return PutNumber(Where::CompoundItemService, u"TraceOn", on ? 1 : 0);
}
HRESULT CKSGenericParameters::get_TraceName(BSTR* name) {
  return GetText(Where::CompoundItemService, u"TraceName", u"", name);
}
HRESULT CKSGenericParameters::put_TraceName(BSTR name) { return PutText(Where::CompoundItemService, u"TraceName", name); }

HRESULT CKSGenericParameters::get_EngineName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  return Handout(engineName_, name);
}
HRESULT CKSGenericParameters::get_RootPath(BSTR* path) { return GetText(Where::StreamService, u"RootPath", u"", path); }

HRESULT CKSGenericParameters::get_DataPath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  std::u16string text;
  const HRESULT hr = DataPathText(text);
  return FAILED(hr) ? hr : Handout(text, path);
}

// ---- IKSGenericParameters2

HRESULT CKSGenericParameters::get_MaximumCacheSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"MaximumCacheSize", 750, size);
}
HRESULT CKSGenericParameters::put_MaximumCacheSize(LONG size) {
  return PutNumber(Where::CompoundItemService, u"MaximumCacheSize", static_cast<DWORD>(size));
}
HRESULT CKSGenericParameters::get_DetachRetention(LONG* retention) {
  return GetNumber(Where::CompoundItemService, u"DetachRetention", 5, retention);
}
HRESULT CKSGenericParameters::put_DetachRetention(LONG retention) {
  return PutNumber(Where::CompoundItemService, u"DetachRetention", static_cast<DWORD>(retention));
}
HRESULT CKSGenericParameters::get_RelativeCacheSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"RelativeCacheSize", 70, size);
}
HRESULT CKSGenericParameters::put_RelativeCacheSize(LONG size) {
  if (size < 15 || size > 100) return Error().Raise(E_INVALIDARG);
  return PutNumber(Where::CompoundItemService, u"RelativeCacheSize", static_cast<DWORD>(size));
}
HRESULT CKSGenericParameters::get_LocalDataPath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  std::u16string text;
  const HRESULT hr = LocalDataPathText(text);
  return FAILED(hr) ? hr : Handout(text, path);
}

// ---- IKSGenericParameters3

HRESULT CKSGenericParameters::get_EnableFullTextSearch(VARIANT_BOOL* enabled) {
  return GetFlag(Where::DataStoreKey, u"EnableFullTextSearch", enabled);
}

HRESULT CKSGenericParameters::get_FullTextCatLocation(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  std::u16string text;
  HRESULT hr = ReadText(Where::DataStoreKey, u"FullTextCatLocation", u"*", text);
  if (SUCCEEDED(hr) && text == u"*") hr = FullTextBaseFolder(text);
  return FAILED(hr) ? hr : Handout(text, path);
}
HRESULT CKSGenericParameters::put_FullTextCatLocation(BSTR path) {
  return PutText(Where::DataStoreKey, u"FullTextCatLocation", path);
}

HRESULT CKSGenericParameters::get_FTIRootPath(BSTR* path) {
  if (!path) return Error().Raise(E_POINTER);
  *path = nullptr;
  std::u16string text;
  HRESULT hr = ReadText(Where::StreamService, u"FTIRootPath", u"*", text);
  if (SUCCEEDED(hr) && text == u"*") {
    hr = FullTextBaseFolder(text);
    if (!text.empty() && text.back() == u'\\') text.pop_back();
    text += u"\\fti";
  }
  return FAILED(hr) ? hr : Handout(text, path);
}
HRESULT CKSGenericParameters::put_FTIRootPath(BSTR path) { return PutText(Where::StreamService, u"FTIRootPath", path); }

HRESULT CKSGenericParameters::ResetFullTextLocations() {
  const HRESULT hr = DeleteValues(Where::DataStoreKey, {u"FullTextCatLocation"});
  return FAILED(hr) ? hr : DeleteValues(Where::StreamService, {u"FTIRootPath"});
}

// ---- IKSGenericParameters4

HRESULT CKSGenericParameters::get_ExtendedMemory_Blocks(LONG* blocks) {
  return GetNumber(Where::CompoundItemService, u"ExtendedMemory_Blocks", 0, blocks);
}
HRESULT CKSGenericParameters::put_ExtendedMemory_Blocks(LONG blocks) {
  return PutNumber(Where::CompoundItemService, u"ExtendedMemory_Blocks", static_cast<DWORD>(blocks));
}
HRESULT CKSGenericParameters::get_ExtendedMemory_BlockSize(LONG* size) {
  return GetNumber(Where::CompoundItemService, u"ExtendedMemory_BlockSize", 0, size);
}
HRESULT CKSGenericParameters::put_ExtendedMemory_BlockSize(LONG size) {
  return PutNumber(Where::CompoundItemService, u"ExtendedMemory_BlockSize", static_cast<DWORD>(size));
}
HRESULT CKSGenericParameters::get_ExtendedMemory_EnableCache(LONG* enable) {
  return GetNumber(Where::CompoundItemService, u"ExtendedMemory_EnableCache", 0, enable);
}
HRESULT CKSGenericParameters::put_ExtendedMemory_EnableCache(LONG enable) {
  return PutNumber(Where::CompoundItemService, u"ExtendedMemory_EnableCache", static_cast<DWORD>(enable));
}
HRESULT CKSGenericParameters::get_RepairImportAutoMemory(LONG* automatic) {
  return GetNumber(Where::CompoundItemService, u"RepairImportAutoMemory", 0, automatic);
}
HRESULT CKSGenericParameters::put_RepairImportAutoMemory(LONG automatic) {
  return PutNumber(Where::CompoundItemService, u"RepairImportAutoMemory", static_cast<DWORD>(automatic));
}
HRESULT CKSGenericParameters::get_UseWindowsSearch(VARIANT_BOOL* use) {
  return GetFlag(Where::DataStoreKey, u"UseWindowsSearch", use);
}
HRESULT CKSGenericParameters::put_UseWindowsSearch(VARIANT_BOOL use) {
  return PutNumber(Where::DataStoreKey, u"UseWindowsSearch", use ? 1 : 0);
}
HRESULT CKSGenericParameters::get_FullTextMachine(BSTR* machine) {
  return GetText(Where::DataStoreKey, u"FullTextMachine", u"", machine);
}
HRESULT CKSGenericParameters::get_FullTextUserName(BSTR* name) {
  return GetText(Where::DataStoreKey, u"FullTextUserName", u"", name);
}
HRESULT CKSGenericParameters::get_FullTextUserDomain(BSTR* domain) {
  return GetText(Where::DataStoreKey, u"FullTextUserDomain", u"", domain);
}
HRESULT CKSGenericParameters::get_EnableAudit(VARIANT_BOOL* enabled) {
  return GetFlag(Where::DataStoreKey, u"EnableAudit", enabled);
}
HRESULT CKSGenericParameters::get_AuditConnectionString(BSTR* connection) {
  return GetText(Where::DataStoreKey, u"AuditConnectionString", u"", connection);
}
HRESULT CKSGenericParameters::put_AuditConnectionString(BSTR connection) {
  return PutText(Where::DataStoreKey, u"AuditConnectionString", connection);
}
HRESULT CKSGenericParameters::get_AuditTableName(BSTR* table) {
  return GetText(Where::DataStoreKey, u"AuditTableName", u"", table);
}
HRESULT CKSGenericParameters::put_AuditTableName(BSTR table) {
  return PutText(Where::DataStoreKey, u"AuditTableName", table);
}
HRESULT CKSGenericParameters::ClearAuditSettings() {
  return DeleteValues(Where::DataStoreKey, {u"AuditConnectionString", u"AuditTableName"});
}
HRESULT CKSGenericParameters::get_NotificationsConnectionString(BSTR* connection) {
  return GetText(Where::DataStoreKey, u"NotificationsConnectionString", u"", connection);
}
HRESULT CKSGenericParameters::put_NotificationsConnectionString(BSTR connection) {
  return PutText(Where::DataStoreKey, u"NotificationsConnectionString", connection);
}
HRESULT CKSGenericParameters::get_Quarrycache(VARIANT_BOOL* on) {
  if (!on) return Error().Raise(E_POINTER);
  DWORD data = 1;
  const HRESULT hr = ReadNumber(Where::CompoundItemService, u"Quarrycache", 1, data);
  *on = data ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}
HRESULT CKSGenericParameters::put_Quarrycache(VARIANT_BOOL on) {
  return PutNumber(Where::CompoundItemService, u"Quarrycache", on ? 1 : 0);
}
