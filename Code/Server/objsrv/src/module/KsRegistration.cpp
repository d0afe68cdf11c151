#include "KsRegistration.h"

#include "CClassFactory.h"
#include "CKSBase.h"
#include "KsErrorTable.h"
#include "KsProductRoot.h"

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <ComRuntime/ComRuntime.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Resources/Resources.h>
#include <objsrv/KsomErrors.h>

CV_MODULE_TYPELIB(ksom)

namespace {

const GUID kAppId = {0x67000000, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
constexpr char16_t kEventLogPrefix[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
constexpr const char16_t* kServerSubkeys[] = {u"\\LocalServer32", u"\\_LocalServer32", u"\\InprocServer32",
                                              u"\\_InprocServer32"};

using Text = std::u16string;

void DeleteKey(HKEY root, const Text& path) { RegDeleteKeyW(root, path.c_str()); }

void DeleteServerSubkeys(const Text& clsidKey) {
  for (const char16_t* subkey : kServerSubkeys) DeleteKey(HKEY_CLASSES_ROOT, clsidKey + subkey);
}

void DeleteOldAppIds() {
  DeleteKey(HKEY_CLASSES_ROOT, u"AppID\\ksomA.exe");
  DeleteKey(HKEY_CLASSES_ROOT, u"AppID\\objsrv.exe");
}

// The description: string 1 of the resource module (at most 256 characters).
Text Description() {
  OLECHAR buffer[257] = {};
  HMODULE module = KsGetModuleErrorTable()->resourceModule;
  int length = LoadStringW(module ? module : KsGetOwnModule(), 1, buffer, 257);
  return Text(buffer, length > 0 ? length : 0);
}

bool RegisterEventSource(const Text& source, const Text& messageFile) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEventLogPrefix + source).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  DWORD types = 7;
  bool ok = RegSetValueExW(key, u"EventMessageFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(messageFile.c_str()),
                           static_cast<DWORD>((messageFile.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS &&
            RegSetValueExW(key, u"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                           sizeof(types)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

bool RegisterEventSources(const Text& description, const Text& modulePath, const Text& folder) {
  for (const Text& source : {description, Text(u"Kestrane OML"), Text(u"Quarrystore"), Text(u"Quarrycache")}) {
    if (!RegisterEventSource(source, modulePath)) return false;
  }
  return RegisterEventSource(u"QSSQLIO", folder + u"QSSQLIO.dll") &&
         RegisterEventSource(u"QSORAIO", folder + u"QSORAIO.dll");
}

// Steps 6 and 7: the application's class key and AppID key.
HRESULT RegisterApplication(const Text& app, const Text& description, const Text& modulePath) {
  const Text appKey = u"CLSID\\" + app;
  if (FAILED(KsSetRegistryString(HKEY_CLASSES_ROOT, appKey.c_str(), nullptr, description.c_str())) ||
      FAILED(KsSetRegistryString(HKEY_CLASSES_ROOT, appKey.c_str(), u"AppID", app.c_str()))) {
    DeleteOldAppIds();
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  HRESULT inproc =
      KsSetRegistryString(HKEY_CLASSES_ROOT, (appKey + u"\\InprocServer32").c_str(), nullptr, modulePath.c_str());
  DeleteOldAppIds();
  if (FAILED(inproc)) return KSOM_E_CANNOT_WRITE_KEY;
  const Text appIdKey = u"AppID\\" + app;
  if (FAILED(KsSetRegistryString(HKEY_CLASSES_ROOT, appIdKey.c_str(), nullptr, description.c_str()))) {
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, appIdKey.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  LSTATUS status = RegDeleteValueW(key, u"RemoteServerName");
  RegCloseKey(key);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : KSOM_E_CANNOT_WRITE_KEY;
}

HRESULT RegisterClass(const KsCreatableClass& row, const Text& app, const Text& modulePath) {
  const Text clsid = CvGuidToString(*row.clsid);
  const Text progId = row.progId;
  const Text clsidKey = u"CLSID\\" + clsid;
  auto set = [](HKEY root, const Text& key, const OLECHAR* name, const Text& text) {
    return SUCCEEDED(KsSetRegistryString(root, key.c_str(), name, text.c_str()));
  };
  if (*row.clsid == CLSID_KSServer &&
      !set(HKEY_LOCAL_MACHINE, Text(KsGetProductRoot()) + u"\\Server", nullptr, clsid)) {
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  if (!set(HKEY_CLASSES_ROOT, progId, nullptr, progId) || !set(HKEY_CLASSES_ROOT, progId + u"\\Clsid", nullptr, clsid) ||
      !set(HKEY_CLASSES_ROOT, clsidKey, nullptr, progId) || !set(HKEY_CLASSES_ROOT, clsidKey, u"AppID", app)) {
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  DeleteServerSubkeys(clsidKey);
  const Text inproc = clsidKey + u"\\InprocServer32";
  if (!set(HKEY_CLASSES_ROOT, inproc, u"ThreadingModel", u"Both") ||
      !set(HKEY_CLASSES_ROOT, inproc, nullptr, modulePath)) {
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  return S_OK;
}

// The keys with which older versions enciphered the database servers' account passwords under the data stores'
// container ("<prefix>LegacyPasswordKey"). New passwords are stored under the machine's data protection; these keys
// only let the engine read a password stored the old way (and store it anew), so they are written with the values
// those versions used when a machine has none, and an administrator's own value is kept.
bool RegisterLegacyPasswordKeys() {
  const Text container = Text(KsGetProductRoot()) + u"\\Installed DataStores";
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, container.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  struct Setting {
    const char16_t* name;
    const char16_t* value;
  };
  static constexpr Setting kSettings[] = {{u"MSSQL_LegacyPasswordKey", u"ZIPRO"}, {u"ORA_LegacyPasswordKey", u"VELTQ"}};
  bool ok = true;
  for (const Setting& setting : kSettings) {
    if (RegQueryValueExW(key, setting.name, nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND) continue;
    const Text value = setting.value;
    ok = RegSetValueExW(key, setting.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(OLECHAR))) == ERROR_SUCCESS && ok;
  }
  RegCloseKey(key);
  return ok;
}

HRESULT RegisterSteps() {
  HRESULT hr = KsRegisterTypeLibrary();
  if (FAILED(hr)) return hr;
  const Text modulePath = KsModulePath();
  if (modulePath.empty()) return E_FAIL;
  const Text app = CvGuidToString(kAppId);
  const Text appKey = u"CLSID\\" + app;
  DeleteKey(HKEY_CLASSES_ROOT, appKey);
  DeleteServerSubkeys(appKey);
  const Text description = Description();
  if (!RegisterEventSources(description, modulePath, KsModuleFolder())) {
    DeleteOldAppIds();
    return KSOM_E_CANNOT_WRITE_KEY;
  }
  hr = RegisterApplication(app, description, modulePath);
  if (FAILED(hr)) return hr;
  for (const KsCreatableClass& row : kKsCreatableClasses) {
    hr = RegisterClass(row, app, modulePath);
    if (FAILED(hr)) return hr;
  }
  return RegisterLegacyPasswordKeys() ? S_OK : KSOM_E_CANNOT_WRITE_KEY;
}

// Step 9: the companion marshalling library, when there is one; its result does not count.
void RegisterCompanion() {
  HMODULE companion = LoadLibraryW((KsModuleFolder() + u"KsOmMsh.dll").c_str());
  if (!companion) return;
  using RegisterFunction = HRESULT (*)();
  if (FARPROC entry = GetProcAddress(companion, "DllRegisterServer")) {
    reinterpret_cast<RegisterFunction>(reinterpret_cast<void*>(entry))();
  }
  FreeLibrary(companion);
}

}  // namespace

Text KsModulePath() {
  OLECHAR buffer[261] = {};
  DWORD length = GetModuleFileNameW(KsGetOwnModule(), buffer, 261);
  if (length == 0 || length >= 261) return Text();
  return Text(buffer, length);
}

Text KsModuleFolder() {
  Text path = KsModulePath();
  size_t slash = path.find_last_of(u"/\\");
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

HRESULT KsSetRegistryString(HKEY root, const OLECHAR* subkey, const OLECHAR* name, const OLECHAR* text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                   nullptr);
  if (status != ERROR_SUCCESS) return KsHResultFromWin32(status);
  if (text) {
    status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>((Text(text).size() + 1) * sizeof(OLECHAR)));
  } else {
    status = RegDeleteValueW(key, name);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return KsHResultFromWin32(status);
}

HRESULT KsRegisterTypeLibrary() {
  const Text path = KsModuleFolder() + u"ksom.tlb";
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLib(path.c_str(), &library);
  if (FAILED(hr)) return hr;
  return RegisterTypeLib(library.Get(), path.c_str(), nullptr);
}

HRESULT KsRegisterServer() {
  HRESULT hr = RegisterSteps();
  RegisterCompanion();
  return hr;
}

HRESULT KsUnregisterServer() {
  const Text path = KsModuleFolder() + u"ksom.tlb";
  ComPtr<ITypeLib> library;
  if (SUCCEEDED(LoadTypeLib(path.c_str(), &library))) {
    library = nullptr;  // loaded only to learn that it is there
    UnRegisterTypeLib(KsLibraryTypeLibId, kKsTypeLibMajor, kKsTypeLibMinor, 0, SYS_WIN32);
  }
  DeleteKey(HKEY_LOCAL_MACHINE, kEventLogPrefix + Description());
  DeleteKey(HKEY_LOCAL_MACHINE, Text(kEventLogPrefix) + u"Kestrane OML");
  DeleteKey(HKEY_LOCAL_MACHINE, Text(KsGetProductRoot()) + u"\\RegisterBehaviors");
  const Text app = CvGuidToString(kAppId);
  DeleteServerSubkeys(u"CLSID\\" + app);
  DeleteKey(HKEY_CLASSES_ROOT, u"CLSID\\" + app);
  DeleteKey(HKEY_CLASSES_ROOT, u"AppID\\" + app);
  DeleteOldAppIds();
  for (const KsCreatableClass& row : kKsCreatableClasses) {
    const Text clsidKey = u"CLSID\\" + CvGuidToString(*row.clsid);
    DeleteServerSubkeys(clsidKey);
    DeleteKey(HKEY_CLASSES_ROOT, clsidKey);
    DeleteKey(HKEY_CLASSES_ROOT, Text(row.progId) + u"\\Clsid");
    DeleteKey(HKEY_CLASSES_ROOT, row.progId);
  }
  return S_OK;
}
