#include "VaultServerRegistration.h"

#include "registration/CKSEDMRegister.h"
#include "CKSLocalServer.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "VaultClientClasses.h"
#include "VaultServerModule.h"
#include "repository/KsCommandSetRegistry.h"

#include <vaultsvc/KsedmRepository.h>

#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/TypeLibRegistry.h>
#include <EventLog/EventLog.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <Services/Services.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

LSTATUS SetText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status;
}

// A text the shell takes literally between single quotes: anything but a single quote.
bool Quotable(const std::u16string& text) { return text.find(u'\'') == std::u16string::npos; }
std::u16string Quoted(const std::u16string& text) { return u"'" + text + u"'"; }

std::u16string AppIdPath() { return std::u16string(u"AppID\\") + kVaultServerAppId; }
constexpr const char16_t* kEventSources[] = {u"Corvana DAV Server", VaultServerModule::kServiceName};
std::u16string EventSourcePath(const char16_t* source) {
  return std::u16string(u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + source;
}
std::u16string ClassPath() { return u"CLSID\\" + CvGuidToString(CLSID_KSLocalServer); }
std::u16string RegisterClassPath() { return u"CLSID\\" + CvGuidToString(edm::kEdmRegisterClassId); }
std::u16string RepositoryPath() { return u"CLSID\\" + CvGuidToString(CLSID_KSDocumentRepository); }
std::u16string EnvironmentPath() { return u"CLSID\\" + CvGuidToString(CLSID_KSEDMEnvironment); }
std::u16string DocumentPath() { return u"CLSID\\" + CvGuidToString(kKsDocumentClassId); }
// The model classes clients create by ProgID beside the document, served by creators of their own: the ProgID is
// the class name. Those served by the pool's apartments as they are made in process are kVaultClientClasses.
using ModelClass = VaultClientClass;
constexpr ModelClass kModelClasses[] = {{u"KSDocumentType", &kKsDocumentTypeClassId},
                                        {u"KSDocumentTemplate", &kKsDocumentTemplateClassId},
                                        {u"KSFolder", &kKsFolderClassId},
                                        {u"KSDocRefType", &kKsDocRefTypeClassId},
                                        {u"KSDocRef", &kKsDocRefClassId},
                                        {u"KSWaitingList", &kKsWaitingListClassId},
                                        {u"KSBaseline", &kKsBaselineClassId},
                                        {u"KSFolderType", &kKsFolderTypeClassId},
                                        {u"KSExtensionMapping", &kKsExtensionMappingClassId},
                                        {u"KSConfigurableFolder", &kKsConfigurableFolderClassId},
                                        {u"KSWorkPackage", &kKsWorkPackageClassId},
                                        {u"KSWorkList", &kKsWorkListClassId},
                                        // Not a model class: the full-text index service's document source,
                                        // activated by class ID and served by this program as the others are.
                                        {u"KSContentIndexSource", &kKsContentIndexSourceClassId}};
std::u16string ModelClassPath(const ModelClass& c) { return u"CLSID\\" + CvGuidToString(*c.clsid); }
// Every class of both tables.
template <class Each>
void ForEachModelClass(Each each) {
  for (const ModelClass& c : kModelClasses) each(c);
  for (const ModelClass& c : kVaultClientClasses) each(c);
}

// A registry text value, empty when there is none.
std::u16string TextOf(const std::u16string& path, const char16_t* name) {
  char16_t text[128] = {};
  DWORD size = sizeof text;
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
    return {};
  }
  return text;
}

// The library an interface's registration names as the home of its proxies.
struct InterfaceHome {
  std::u16string key, library, version;
};

// Whether the library of ID text libText, version text version (hexadecimal "major.minor"), loads and describes iid.
bool Describes(const std::u16string& libText, const std::u16string& version, REFIID iid) {
  GUID libid{};
  if (!CvGuidFromString(libText, &libid)) return false;
  const std::string text = WideToUtf8(version);
  char* end = nullptr;
  const auto major = static_cast<WORD>(std::strtoul(text.c_str(), &end, 16));
  const auto minor = static_cast<WORD>(end && *end == '.' ? std::strtoul(end + 1, nullptr, 16) : 0);
  ComPtr<ITypeLib> other;
  ComPtr<ITypeInfo> info;
  return SUCCEEDED(LoadRegTypeLib(libid, major, minor, 0, &other)) &&
         SUCCEEDED(other->GetTypeInfoOfGuid(iid, &info));
}

// The registrations that library's own would take over from another library that describes the same interface.
// ksedm describes the object layer's interfaces its methods hand out (collections, table views) because its own
// interfaces use them, but its module carries no proxies for them: registered to ksedm, such an interface sends a
// client to a module without its proxies, and a client that meets it there first cannot call it at all.
std::vector<InterfaceHome> ForeignHomes(ITypeLib* library) {
  std::vector<InterfaceHome> homes;
  TLIBATTR* attributes = nullptr;
  if (FAILED(library->GetLibAttr(&attributes))) return homes;
  const std::u16string own = CvGuidToString(attributes->guid);
  library->ReleaseTLibAttr(attributes);
  for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
    ComPtr<ITypeInfo> info;
    TYPEATTR* attr = nullptr;
    if (FAILED(library->GetTypeInfo(i, &info)) || FAILED(info->GetTypeAttr(&attr))) continue;
    const GUID iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    InterfaceHome home{u"Interface\\" + CvGuidToString(iid) + u"\\TypeLib", {}, {}};
    home.library = TextOf(home.key, nullptr);
    home.version = TextOf(home.key, u"Version");
    if (!home.library.empty() && home.library != own && Describes(home.library, home.version, iid)) {
      homes.push_back(std::move(home));
    }
  }
  return homes;
}

// The repository's interfaces ("ksedm.tlb" beside the program, describing the ksedm module): registering the
// library registers its interfaces' proxies, so clients reach the repository without loading the server. The
// interfaces of other libraries it describes keep their home.
HRESULT RegisterRepositoryTypeLibrary(const std::u16string& program) {
  const size_t slash = program.find_last_of(u"/\\");
  const std::u16string path = (slash == std::u16string::npos ? u"." : program.substr(0, slash)) + u"/ksedm.tlb";
  ComPtr<ITypeLib> library;
  HRESULT hr = LoadTypeLib(path.c_str(), &library);
  if (FAILED(hr)) return hr;
  const std::vector<InterfaceHome> homes = ForeignHomes(library.Get());
  if (FAILED(hr = RegisterTypeLib(library.Get(), path.c_str(), nullptr))) return hr;
  for (const InterfaceHome& home : homes) {
    if (SetText(HKEY_CLASSES_ROOT, home.key, nullptr, home.library) != ERROR_SUCCESS ||
        SetText(HKEY_CLASSES_ROOT, home.key, u"Version", home.version) != ERROR_SUCCESS) {
      return TYPE_E_REGISTRYACCESS;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT VaultServerRegistration::RegisterClasses() {
  if (!Quotable(program_)) return E_INVALIDARG;
  const std::u16string clsid = CvGuidToString(CLSID_KSLocalServer);
  const struct {
    std::u16string path;
    const char16_t* name;
    std::u16string text;
  } values[] = {
      {AppIdPath(), nullptr, u"Tarnwick DAV Server"},
      {u"AppID\\vaultsvc", u"AppID", kVaultServerAppId},
      {u"KSLocalServer", nullptr, u"KSLocalServer"},
      {u"KSLocalServer\\CLSID", nullptr, clsid},
      {ClassPath(), nullptr, u"KSLocalServer"},
      {ClassPath(), u"AppID", kVaultServerAppId},
      {ClassPath() + u"\\ProgID", nullptr, u"KSLocalServer"},
      // The activation runs the command through the shell: the path is quoted.
      {ClassPath() + u"\\LocalServer32", nullptr, Quoted(program_)},
      // The document model's registration: the object layer in this process creates it by its ProgID. It is
      // served in-process only (the section it is given never crosses processes), so no activation starts it.
      {edm::kEdmRegisterProgId, nullptr, edm::kEdmRegisterProgId},
      {std::u16string(edm::kEdmRegisterProgId) + u"\\CLSID", nullptr, CvGuidToString(edm::kEdmRegisterClassId)},
      {RegisterClassPath(), nullptr, edm::kEdmRegisterProgId},
      {RegisterClassPath() + u"\\ProgID", nullptr, edm::kEdmRegisterProgId},
      {u"KSDocumentRepository", nullptr, u"KSDocumentRepository"},
      {u"KSDocumentRepository\\CLSID", nullptr, CvGuidToString(CLSID_KSDocumentRepository)},
      {RepositoryPath(), nullptr, u"KSDocumentRepository"},
      {RepositoryPath(), u"AppID", kVaultServerAppId},
      {RepositoryPath() + u"\\ProgID", nullptr, u"KSDocumentRepository"},
      {RepositoryPath() + u"\\LocalServer32", nullptr, Quoted(program_)},
      // The vault environment: made by the object layer in this process as a vault's host, and creatable by
      // clients as the repository is.
      {u"KSEDMEnvironment", nullptr, u"KSEDMEnvironment"},
      {u"KSEDMEnvironment\\CLSID", nullptr, CvGuidToString(CLSID_KSEDMEnvironment)},
      {EnvironmentPath(), nullptr, u"KSEDMEnvironment"},
      {EnvironmentPath(), u"AppID", kVaultServerAppId},
      {EnvironmentPath() + u"\\ProgID", nullptr, u"KSEDMEnvironment"},
      {EnvironmentPath() + u"\\LocalServer32", nullptr, Quoted(program_)},
      {u"KSDocument", nullptr, u"KSDocument"},
      {u"KSDocument\\CLSID", nullptr, CvGuidToString(kKsDocumentClassId)},
      {DocumentPath(), nullptr, u"KSDocument"},
      {DocumentPath(), u"AppID", kVaultServerAppId},
      {DocumentPath() + u"\\ProgID", nullptr, u"KSDocument"},
      {DocumentPath() + u"\\LocalServer32", nullptr, Quoted(program_)},
  };
  for (const auto& v : values) {
    if (LSTATUS status = SetText(HKEY_CLASSES_ROOT, v.path, v.name, v.text); status != ERROR_SUCCESS)
      return HRESULT_FROM_WIN32(status);
  }
  HRESULT classes = S_OK;
  ForEachModelClass([&](const ModelClass& c) {
    if (FAILED(classes)) return;
    const std::u16string path = ModelClassPath(c);
    const struct {
      std::u16string path;
      const char16_t* name;
      std::u16string text;
    } classValues[] = {
        {c.progId, nullptr, c.progId},
        {std::u16string(c.progId) + u"\\CLSID", nullptr, CvGuidToString(*c.clsid)},
        {path, nullptr, c.progId},
        {path, u"AppID", kVaultServerAppId},
        {path + u"\\ProgID", nullptr, c.progId},
        {path + u"\\LocalServer32", nullptr, Quoted(program_)},
    };
    for (const auto& v : classValues) {
      if (LSTATUS status = SetText(HKEY_CLASSES_ROOT, v.path, v.name, v.text); status != ERROR_SUCCESS) {
        classes = HRESULT_FROM_WIN32(status);
        return;
      }
    }
  });
  if (FAILED(classes)) return classes;
  return RegisterRepositoryTypeLibrary(program_);
}

// Each source made anew, so that no value an earlier registration left stays behind.
HRESULT VaultServerRegistration::RegisterEventSources() {
  const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
  for (const char16_t* source : kEventSources) {
    const std::u16string path = EventSourcePath(source);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    LSTATUS status = SetText(HKEY_LOCAL_MACHINE, path, u"EventMessageFile", program_);
    HKEY key = nullptr;
    if (status == ERROR_SUCCESS) status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key);
    if (status == ERROR_SUCCESS) {
      status = RegSetValueExW(key, u"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                              sizeof types);
      RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  return S_OK;
}

// The list of the server's command-set classes, empty until a module that brings one registers it.
HRESULT VaultServerRegistration::RegisterCommandSets() {
  HKEY key = nullptr;
  const HRESULT hr = KsCreateProductKey(kKsCommandSetsKey, KEY_ALL_ACCESS, &key);
  if (SUCCEEDED(hr) && key) RegCloseKey(key);
  return hr;
}

// As a service, the service is installed and the AppID names it before any class is registered: a client that
// activates a class meanwhile finds it served by the service (started through the manager), never by a server
// of its own that would take the state root from the service.
HRESULT VaultServerRegistration::Register(bool asService, const std::u16string& dataStore,
                                          const std::u16string& dataFolder, bool fullText) {
  if (asService) {
    // The manager splits the command line by the shell's quoting rules (no shell runs it): every part is quoted,
    // and a part holding a quote is refused.
    if (!Quotable(dataStore) || !Quotable(dataFolder)) return E_INVALIDARG;
    std::u16string command = Quoted(program_);
    if (!dataStore.empty()) command += u" -datastore " + Quoted(dataStore) + u" -datafolder " + Quoted(dataFolder);
    if (!dataStore.empty() && fullText) command += u" -fulltext";
    if (HRESULT hr = InstallService(command); FAILED(hr)) return hr;
    const LSTATUS status = SetText(HKEY_CLASSES_ROOT, AppIdPath(), u"LocalService", VaultServerModule::kServiceName);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  if (HRESULT hr = RegisterClasses(); FAILED(hr)) return hr;
  if (HRESULT hr = RegisterEventSources(); FAILED(hr)) return hr;
  if (HRESULT hr = RegisterCommandSets(); FAILED(hr)) return hr;
  if (!asService) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, AppIdPath().c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, u"LocalService");
      RegCloseKey(key);
    }
  }
  return S_OK;
}

HRESULT VaultServerRegistration::InstallService(const std::u16string& command) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return HRESULT_FROM_WIN32(GetLastError());
  SC_HANDLE service = CreateServiceW(manager, VaultServerModule::kServiceName, u"Corvana DAV Server",
                                     SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                     SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
  DWORD error = service ? ERROR_SUCCESS : GetLastError();
  if (!service && error == ERROR_SERVICE_EXISTS) {
    service = OpenServiceW(manager, VaultServerModule::kServiceName, SERVICE_CHANGE_CONFIG);
    error = service ? ERROR_SUCCESS : GetLastError();
    if (service && !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                                         command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         u"Corvana DAV Server"))
      error = GetLastError();
  }
  if (service) {
    char16_t description[] = u"Provides document management services.";
    SERVICE_DESCRIPTIONW text{description};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &text);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT VaultServerRegistration::Unregister() {
  if (SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
    if (SC_HANDLE service = OpenServiceW(manager, VaultServerModule::kServiceName, SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status{};
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      DeleteService(service);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassPath().c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KSLocalServer");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, RegisterClassPath().c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, edm::kEdmRegisterProgId);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, RepositoryPath().c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KSDocumentRepository");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, EnvironmentPath().c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KSEDMEnvironment");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, DocumentPath().c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KSDocument");
  ForEachModelClass([](const ModelClass& c) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, ModelClassPath(c).c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, c.progId);
  });
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"AppID\\vaultsvc");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, AppIdPath().c_str());
  for (const char16_t* source : kEventSources) RegDeleteTreeW(HKEY_LOCAL_MACHINE, EventSourcePath(source).c_str());
  // The command-set list goes only while it lists no class of another module (a key with subkeys stays).
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::u16string(KsGetProductRoot()) + kKsCommandSetsKey).c_str());
  return S_OK;
}
