#include "DataServerConfig.h"

#include "Store.h"

#include <Base/Errors.h>
#include <Base/Guid.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <utility>
#include <vector>

const CLSID CLSID_KSDataServer = {0xB34AA9A8, 0xB4A7, 0x11D0, {0xA7, 0x5B, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const CLSID CLSID_KSStreamService = {0x46115012, 0x3B1B, 0x11D1, {0xB4, 0x1D, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const CLSID CLSID_KSStreamServiceHosted = {0x43691FC7, 0xB702, 0x4F50, {0x8C, 0x63, 0x5E, 0x4B, 0x32, 0x98, 0x2A, 0xBC}};
const CLSID CLSID_KSCompoundItemService = {0xB34AA9A3, 0xB4A7, 0x11D0, {0xA7, 0x5B, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
const CLSID CLSID_KSIdService = {0xB34AA9A7, 0xB4A7, 0x11D0, {0xA7, 0x5B, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

constexpr char16_t kSource[] = u"Engine data server";

// Owns one registry handle.
struct Key {
  HKEY h = nullptr;
  ~Key() {
    if (h) RegCloseKey(h);
  }
};

// Reads a REG_SZ value; false when the key or value is missing or not a string.
bool ReadString(const std::u16string& keyPath, const char16_t* value, std::u16string* out) {
  Key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.h, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
  if (RegQueryValueExW(key.h, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS)
    return false;
  out->assign(buffer.data());  // stops at the first terminator, stored or added
  return true;
}

// Reads a REG_DWORD value; false when the key or value is missing or not a DWORD.
bool ReadDword(const std::u16string& keyPath, const char16_t* value, DWORD* out) {
  Key key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = sizeof(DWORD);
  return RegQueryValueExW(key.h, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &size) == ERROR_SUCCESS &&
         type == REG_DWORD;
}

LSTATUS WriteString(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

LSTATUS WriteDword(HKEY key, const char16_t* name, DWORD value) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

HRESULT WriteFailed(LSTATUS status, const std::u16string& keyPath) {
  return CvSetErrorInfo(HRESULT_FROM_WIN32(status), kSource,
                        (u"Cannot write to registry key '" + keyPath + u"'.").c_str());
}

HRESULT Resolve(const std::u16string& text, std::string* out) {
  if (text.empty()) return S_OK;
  if (CvResolvePath(text.c_str(), out) != ERROR_SUCCESS)
    return CvSetErrorInfo(KSCI_E_FILE_ERROR, kSource, (u"The path '" + text + u"' cannot be resolved.").c_str());
  return S_OK;
}

// Writes the values of one subkey; stops at the first failure.
struct Value {
  const char16_t* name;
  std::u16string text;  // REG_SZ when dword is unset
  DWORD dword = 0;
  bool isDword = false;
};

HRESULT WriteKey(const std::u16string& path, const std::vector<Value>& values) {
  Key key;
  LSTATUS st = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.h,
                               nullptr);
  if (st != ERROR_SUCCESS) return WriteFailed(st, path);
  for (const Value& v : values) {
    st = v.isDword ? WriteDword(key.h, v.name, v.dword) : WriteString(key.h, v.name, v.text);
    if (st != ERROR_SUCCESS) return WriteFailed(st, path);
  }
  return S_OK;
}

Value Dword(const char16_t* name, DWORD value) { return Value{name, u"", value, true}; }

std::u16string LastComponent(const std::u16string& path) {
  size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

}  // namespace

DataServerConfig::Kind DataServerConfig::KindOfLibrary(const std::u16string& dllName) {
  // The file name without its folder, compared without case (the registry's names come from another platform).
  std::u16string file = LastComponent(dllName);
  for (char16_t& c : file)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  for (const char16_t* name : {u"quorvelsql.dll", u"qs3sql.dll", u"qs5sql.dll"})
    if (file == name) return Kind::Server;
  for (const char16_t* name : {u"quorvelora.dll", u"qs3ora.dll", u"qs5ora.dll"})
    if (file == name) return Kind::Oracle;
  return Kind::Embedded;
}

HRESULT DataServerConfig::Load(const std::u16string& path) {
  keyPath = path;
  name = LastComponent(path);
  Key key;
  if (path.empty() || RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key.h) != ERROR_SUCCESS)
    return CvSetErrorInfo(KSCI_E_CANNOT_READ_REGISTRY, kSource,
                          (u"Cannot read from registry key '" + path + u"'.").c_str());
  const std::u16string cis = path + u"\\CompoundItemService";
  databaseText.clear();
  ReadString(cis, u"Databasename", &databaseText);
  std::u16string dataPath;
  if (databaseText.empty() && (ReadString(cis, u"LocalDataPath", &dataPath) || ReadString(cis, u"DataPath", &dataPath)) &&
      !dataPath.empty()) {
    const bool slash = dataPath.find(u'/') != std::u16string::npos;
    const char16_t last = dataPath.back();
    databaseText = dataPath + (last == u'/' || last == u'\\' ? u"" : slash ? u"/" : u"\\") + name + u".hdb";
  }
  DWORD maximum = 750, relative = 70, log = 8;
  ReadDword(cis, u"MaximumCacheSize", &maximum);
  ReadDword(cis, u"RelativeCacheSize", &relative);
  ReadDword(cis, u"MaximumLogSize", &log);
  relative = std::clamp<DWORD>(relative, 15, 100);
  cacheKiB = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{maximum} * 1024 * relative / 100, 0x7FFFFFFF));
  logMegabytes = log;
  DWORD idle = Store::kIdleReaderTime;
  ReadDword(cis, u"IdleConnectionTimeout", &idle);
  idleConnectionMilliseconds = idle;
  if (!ReadString(cis, u"DllName", &dllName)) dllName = u"Quorvel.dll";
  kind = KindOfLibrary(dllName);
  if (kind == Kind::Oracle)
    return CvSetErrorInfo(KSCI_E_ENGINE_NOT_AVAILABLE, kSource,
                          (u"The engine library '" + dllName + u"' (Oracle) is not available.").c_str());
  backupLocation.clear();
  ReadString(cis, u"BackupLocation", &backupLocation);
  rootPathText.clear();
  ReadString(path + u"\\StreamService", u"RootPath", &rootPathText);
  databasePath.clear();
  streamRoot.clear();
  serverName.clear();
  datastoreName.clear();
  schemaName.clear();
  databaseNotCreated = false;
  if (kind == Kind::Server) {
    DWORD notCreated = 0;
    databaseNotCreated = ReadDword(cis, u"DatabaseNotCreated", &notCreated) && notCreated != 0;
    // Never the embedded database in the server's place, whatever "Databasename" says.
    databaseText.clear();
    for (auto [value, out] : {std::pair{u"Servername", &serverName}, std::pair{u"Datastorename", &datastoreName},
                              std::pair{u"Schemaname", &schemaName}})
      if (!ReadString(cis, value, out) || out->empty())
        return CvSetErrorInfo(KSCI_E_CANNOT_READ_REGISTRY, kSource,
                              (u"The data store on a database server names no " + std::u16string(value) + u".").c_str());
  }
  HRESULT hr = Resolve(databaseText, &databasePath);
  if (SUCCEEDED(hr)) hr = Resolve(rootPathText, &streamRoot);
  return hr;
}

HRESULT DataServerConfig::SetSchemaName(const std::u16string& newName) {
  HRESULT hr = WriteKey(keyPath + u"\\CompoundItemService", {Value{u"Schemaname", newName}});
  if (SUCCEEDED(hr)) schemaName = newName;
  return hr;
}

std::u16string DataServerConfig::ContainerKey() const {
  size_t cut = keyPath.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : keyPath.substr(0, cut);
}

HRESULT DataServerConfig::SetDatabaseText(const std::u16string& text) {
  HRESULT hr = WriteKey(keyPath + u"\\CompoundItemService", {Value{u"Databasename", text}});
  if (FAILED(hr)) return hr;
  databaseText = text;
  return Resolve(text, &databasePath);
}

std::u16string DataServerConfig::SiblingDatabaseText(const std::u16string& fileName) const {
  size_t cut = databaseText.find_last_of(u"\\/");
  if (cut == std::u16string::npos) return fileName + u".hdb";
  return databaseText.substr(0, cut + 1) + fileName + u".hdb";
}

HRESULT DataServerConfig::Register(const std::u16string& keyPath, const std::u16string& rootPath,
                                   const std::u16string& dataPath) {
  const std::u16string name = LastComponent(keyPath);
  std::u16string database = dataPath;
  if (!database.empty() && database.back() != u'\\' && database.back() != u'/') database += u'\\';
  database += name + u".hdb";
  HRESULT hr = WriteKey(keyPath, {Value{u"DefaultSection", name}});
  if (SUCCEEDED(hr)) hr = WriteKey(keyPath + u"\\DataServer", {Value{u"", CvGuidToString(CLSID_KSDataServer)}});
  if (SUCCEEDED(hr))
    hr = WriteKey(keyPath + u"\\Services",
                  {Value{u"{164E69E1-45D2-11D3-BBFD-008048C2A9C2}", CvGuidToString(CLSID_KSStreamService)},
                   Value{u"{275D9383-A062-11D0-8697-00004B2068BC}", CvGuidToString(CLSID_KSCompoundItemService)},
                   Value{u"{B34AA9AD-B4A7-11D0-A75B-002018345407}", CvGuidToString(CLSID_KSIdService)}});
  if (SUCCEEDED(hr))
    hr = WriteKey(keyPath + u"\\StreamService", {Value{u"RootPath", rootPath}, Value{u"FTIRootPath", u"*"}});
  if (SUCCEEDED(hr))
    hr = WriteKey(keyPath + u"\\CompoundItemService",
                  {Value{u"DllName", u"qs5.dll"}, Value{u"Databasename", database}, Dword(u"MaximumCacheSize", 750),
                   Dword(u"MaximumLogSize", 8), Dword(u"DetachRetention", 5), Dword(u"MinimumSnapshotInterval", 240),
                   Dword(u"RelativeCacheSize", 70)});
  return hr;
}
