#include "VaultServerModule.h"

#include "CDavDbLoader.h"
#include "registration/CKSEDMRegister.h"
#include "workflow/KsWorkflowClasses.h"
#include "fieldpath/KsFieldPathClasses.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"
#include "worktemplate/KsWorkTemplateClasses.h"
#include "workpackage/KsWorkPackageClasses.h"
#include "CKSLocalServer.h"
#include "document/CKSDocument.h"
#include "reference/KsReferenceMakers.h"
#include "waitinglist/KsWaitingListMakers.h"
#include "baseline/KsBaselineCreation.h"
#include "doctype/KsDocTypeMakers.h"
#include "repository/CKSDocumentRepository.h"
#include "workpackage/KsWorkPackageMakers.h"
#include "folder/KsFolderMakers.h"
#include "environment/CKSEDMEnvironment.h"
#include "contentindex/KsContentIndexMakers.h"
#include "EngineIdleWait.h"
#include "edm/KsEdmErrorTable.h"
#include "KsLanguageModule.h"
#include "KsModelIds.h"
#include "KsProductRoot.h"
#include "KsRecoveryLogFolder.h"
#include "VaultServerEvents.h"
#include "VaultClientClasses.h"
#include "VaultServerErrorText.h"
#include "VaultServerLog.h"
#include "VaultDefaultFullText.h"
#include "VaultOlderDataStore.h"
#include "VaultStartFailure.h"

#include <objsrv/KsomSection.h>
#include <objsrv/KsomServer.h>
#include <userdb/UserDatabase.h>

#include <Base/StateRoot.h>
#include <Base/Time.h>
#include <Base/Utf.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <ComRuntime/CallSecurity.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>
#include <Rpc/Rpc.h>
#include <Sync/Message.h>
#include <Sync/Sync.h>

#include <chrono>
#include <vector>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <utility>

namespace {

VaultServerModule* g_module = nullptr;

// The document model's registration, which the object layer creates by its ProgID when it makes a vault's meta
// store: served in each apartment of the pool itself, so that it runs in the apartment of the section it is given.
// The vault environment likewise: the meta store of a section makes it as the vault's host object, in the
// section's apartment. The workflow configuration classes and the model's wrappers of stored objects (documents)
// too: the object layer makes them by the class their schema names, for the objects of their sections.
thread_local DWORD t_registrationCookie = 0;
thread_local DWORD t_environmentCookie = 0;
thread_local DWORD t_documentCookie = 0;
thread_local DWORD t_documentTypeCookie = 0;
thread_local DWORD t_documentTemplateCookie = 0;
thread_local DWORD t_folderCookie = 0;
thread_local DWORD t_folderTypeCookie = 0;
thread_local DWORD t_extensionMappingCookie = 0;
thread_local DWORD t_configurableFolderCookie = 0;
thread_local DWORD t_docRefTypeCookie = 0;
thread_local DWORD t_docRefCookie = 0;
thread_local DWORD t_waitingListCookie = 0;
thread_local DWORD t_baselineCookie = 0;
thread_local DWORD t_repositoryCookie = 0;
thread_local std::vector<DWORD> t_workflowCookies;

HRESULT CreateDocument(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDocumentType(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDocumentTemplate(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateFolder(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateFolderType(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateExtensionMapping(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateConfigurableFolder(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDocRefType(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDocRef(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateWaitingList(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateBaseline(IUnknown* outer, REFIID iid, void** out);

void RegisterInApartment(HRESULT (*create)(IUnknown*, REFIID, void**), REFCLSID clsid, DWORD* cookie) {
  ComPtr<IUnknown> factory;
  if (FAILED(CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)))) return;
  CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTI_SEPARATE, cookie);
}

void RevokeInApartment(DWORD* cookie) {
  if (*cookie) CoRevokeClassObject(*cookie);
  *cookie = 0;
}

void RegisterApartmentClasses() {
  RegisterInApartment(&edm::CKSEDMRegister::CreateObject, edm::kEdmRegisterClassId, &t_registrationCookie);
  RegisterInApartment(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment, &t_environmentCookie);
  RegisterInApartment(&CreateDocument, kKsDocumentClassId, &t_documentCookie);
  RegisterInApartment(&CreateDocumentType, kKsDocumentTypeClassId, &t_documentTypeCookie);
  RegisterInApartment(&CreateDocumentTemplate, kKsDocumentTemplateClassId, &t_documentTemplateCookie);
  RegisterInApartment(&CreateFolder, kKsFolderClassId, &t_folderCookie);
  RegisterInApartment(&CreateFolderType, kKsFolderTypeClassId, &t_folderTypeCookie);
  RegisterInApartment(&CreateExtensionMapping, kKsExtensionMappingClassId, &t_extensionMappingCookie);
  RegisterInApartment(&CreateConfigurableFolder, kKsConfigurableFolderClassId, &t_configurableFolderCookie);
  RegisterInApartment(&CreateDocRefType, kKsDocRefTypeClassId, &t_docRefTypeCookie);
  RegisterInApartment(&CreateDocRef, kKsDocRefClassId, &t_docRefCookie);
  RegisterInApartment(&CreateWaitingList, kKsWaitingListClassId, &t_waitingListCookie);
  RegisterInApartment(&CreateBaseline, kKsBaselineClassId, &t_baselineCookie);
  // The repository hosts the vault's root context: the object layer makes it in the section's apartment.
  RegisterInApartment(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository, &t_repositoryCookie);
  edm::KsRegisterWorkflowClasses(t_workflowCookies);
  // The field-path classes' cookies are revoked with the workflow classes'.
  edm::KsRegisterFieldPathClasses(t_workflowCookies);
  edm::KsRegisterSearchClasses(t_workflowCookies);
  edm::KsRegisterSelectionClasses(t_workflowCookies);
  edm::KsRegisterWorkTemplateClasses(t_workflowCookies);
  edm::KsRegisterWorkPackageClasses(t_workflowCookies);
}

void RevokeApartmentClasses() {
  RevokeInApartment(&t_registrationCookie);
  RevokeInApartment(&t_environmentCookie);
  RevokeInApartment(&t_documentCookie);
  RevokeInApartment(&t_documentTypeCookie);
  RevokeInApartment(&t_documentTemplateCookie);
  RevokeInApartment(&t_folderCookie);
  RevokeInApartment(&t_folderTypeCookie);
  RevokeInApartment(&t_extensionMappingCookie);
  RevokeInApartment(&t_configurableFolderCookie);
  RevokeInApartment(&t_docRefTypeCookie);
  RevokeInApartment(&t_docRefCookie);
  RevokeInApartment(&t_waitingListCookie);
  RevokeInApartment(&t_baselineCookie);
  RevokeInApartment(&t_repositoryCookie);
  edm::KsRevokeWorkflowClasses(t_workflowCookies);
}

ApartmentPool* g_pool = nullptr;

// The class factory's creation: never aggregated, always made in an apartment of the pool.
HRESULT CreateInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CvCreator<CKSLocalServer>::CreateInstance, iid, out);
}

// The repository's creation, likewise in an apartment of the pool.
HRESULT CreateRepositoryInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CKSDocumentRepository::CreateInstance, iid, out);
}

// An environment a client creates by its class is made unbound in an apartment of the pool, as the repository.
HRESULT CreateEnvironmentInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&edm::CKSEDMEnvironment::CreateInstance, iid, out);
}

// A document made by a client: unbound, in an apartment of the pool. Its interfaces' proxies are in the
// interfaces' module, which asking for its type library keeps loaded.
HRESULT CreateDocument(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::CKSDocument::CreateClassInstance(outer, iid, out);
}

HRESULT CreateDocumentInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateDocument, iid, out);
}

// Document types and templates, as documents: unbound, made in an apartment of the pool for clients, and in the
// section's apartment for the object layer.
HRESULT CreateDocumentType(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateDocumentTypeInstance(outer, iid, out);
}

HRESULT CreateDocumentTemplate(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateDocumentTemplateInstance(outer, iid, out);
}

HRESULT CreateDocumentTypeInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateDocumentType, iid, out);
}

HRESULT CreateDocumentTemplateInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateDocumentTemplate, iid, out);
}

// A folder made by a client or by the object layer for a stored folder, as a document is.
HRESULT CreateFolder(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateFolderInstance(outer, iid, out);
}

HRESULT CreateFolderInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateFolder, iid, out);
}

// Folder types and extension mappings, as document types.
HRESULT CreateFolderType(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateFolderTypeInstance(outer, iid, out);
}

HRESULT CreateExtensionMapping(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateExtensionMappingInstance(outer, iid, out);
}

// A folder of a folder type's class, made as folders are.
HRESULT CreateConfigurableFolder(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateConfigurableFolderInstance(outer, iid, out);
}

HRESULT CreateConfigurableFolderInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateConfigurableFolder, iid, out);
}

HRESULT CreateFolderTypeInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateFolderType, iid, out);
}

HRESULT CreateExtensionMappingInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateExtensionMapping, iid, out);
}

// Reference types and references, as document types: unbound, made in an apartment of the pool for clients, and
// in the section's apartment for the object layer.
HRESULT CreateDocRefType(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateDocRefTypeInstance(outer, iid, out);
}

HRESULT CreateDocRef(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateDocRefInstance(outer, iid, out);
}

HRESULT CreateDocRefTypeInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateDocRefType, iid, out);
}

HRESULT CreateDocRefInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateDocRef, iid, out);
}

// Waiting lists, as references: unbound, made in an apartment of the pool for clients, and in the section's
// apartment for the object layer.
HRESULT CreateWaitingList(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateWaitingListInstance(outer, iid, out);
}

HRESULT CreateWaitingListInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateWaitingList, iid, out);
}

// Baselines, likewise.
HRESULT CreateBaseline(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return edm::KsCreateBaselineInstance(outer, iid, out);
}

HRESULT CreateBaselineInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateBaseline, iid, out);
}

// The document source the full-text index service reads from: each made in an apartment of the pool, where it
// opens its sections through this program's server.
HRESULT CreateContentIndexSource(IUnknown* outer, REFIID iid, void** out) {
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<IUnknown> server;
  HRESULT hr = CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&server));
  if (FAILED(hr)) return hr;
  return edm::KsMakeContentIndexSource(server.Get(), iid, out);
}

HRESULT CreateContentIndexSourceInPool(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateContentIndexSource, iid, out);
}

// Work packages and work lists made by a client: unbound, in an apartment of the pool, their interfaces' proxies
// kept loaded as the documents' are.
template <HRESULT (*create)(IUnknown*, REFIID, void**)>
HRESULT CreateWithInterfaces(IUnknown* outer, REFIID iid, void** out) {
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return create(outer, iid, out);
}

template <HRESULT (*create)(IUnknown*, REFIID, void**)>
HRESULT CreateInPoolWithInterfaces(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!g_pool) return E_FAIL;
  return g_pool->CreateInstance(&CreateWithInterfaces<create>, iid, out);
}

// The class of kVaultClientClasses[I] made in the calling apartment of the pool by the class object the apartment
// serves in process (RegisterApartmentClasses), its interfaces' proxies kept loaded as the documents' are.
template <size_t I>
HRESULT CreateClientClassInApartment(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!CvTypeLib_ksedm()) return E_UNEXPECTED;
  return CoCreateInstance(*kVaultClientClasses[I].clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out);
}

// A class clients create through the local server, served suspended until the program resumes its classes.
HRESULT RegisterPooled(HRESULT (*create)(IUnknown*, REFIID, void**), REFCLSID clsid, DWORD* cookie) {
  ComPtr<IUnknown> factory;
  HRESULT hr = CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED,
                               cookie);
}

// Each class of kVaultClientClasses, served to clients as the pooled classes are; the cookies of those registered
// are added to cookies, the first failure is returned.
template <size_t... I>
HRESULT RegisterPooledClientClasses(std::index_sequence<I...>, std::vector<DWORD>& cookies) {
  constexpr CvCreateFunction creators[] = {&CreateInPoolWithInterfaces<&CreateClientClassInApartment<I>>...};
  for (size_t i = 0; i < sizeof...(I); ++i) {
    DWORD cookie = 0;
    HRESULT hr = RegisterPooled(creators[i], *kVaultClientClasses[i].clsid, &cookie);
    if (FAILED(hr)) return hr;
    cookies.push_back(cookie);
  }
  return S_OK;
}

// The user database reads its settings below "<product root>\\Server"; a server started on a new state root
// makes the key, so that the user database starts with its defaults (the direct provider).
HRESULT EnsureServerKey() {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Server";
  const LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key,
                                      nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  RegCloseKey(key);
  return S_OK;
}

bool DataStoreInstalled(const std::u16string& name) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(KsGetProductRoot()) + u"\\Installed DataStores\\" + name;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// How long an apartment beyond the pool's floor stays idle before its thread leaves: DWORD "ApartmentIdleTimeout"
// (milliseconds) under the product's "Server" key, else the pool's own time.
DWORD ApartmentIdleTime() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\Server", &key))) return ApartmentPool::kIdleEnd;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  const bool read = RegQueryValueExW(key, u"ApartmentIdleTimeout", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof value;
  RegCloseKey(key);
  return read ? value : ApartmentPool::kIdleEnd;
}

size_t DefaultApartments() {
  const unsigned processors = std::thread::hardware_concurrency();
  return 4 * static_cast<size_t>(processors ? processors : 1);
}

}  // namespace

VaultServerModule::VaultServerModule(VaultServerOptions options) : options_(std::move(options)) {
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status_.dwCurrentState = SERVICE_STOPPED;
  status_.dwControlsAccepted = SERVICE_ACCEPT_STOP;
}

bool VaultServerModule::NamedAsService() const {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(u"AppID\\") + kVaultServerAppId;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  const bool named = RegQueryValueExW(key, u"LocalService", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
                     (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(key);
  return named;
}

int VaultServerModule::Main() {
  g_module = this;
  KsReadProductRoot();
  languageModule_ = KsLoadLanguageModule();
  const int status = (!options_.foreground && NamedAsService()) ? RunAsService() : RunInForeground();
  KsFreeLanguageModule(std::exchange(languageModule_, nullptr));
  g_module = nullptr;
  return status;
}

int VaultServerModule::RunInForeground() {
  // SIGTERM and SIGINT end the loop in order; blocked before any thread starts, so that only the waiter takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::thread waiter([stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (signal != 0 && g_module) g_module->RequestStop();
  });
  waiter.detach();

  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(joined)) {
    VaultServerLog("could not join the multithreaded apartment: " + VaultServerCode(joined));
    return 2;
  }
  std::thread watcher;
  if (options_.activated) watcher = std::thread([this] { WatchClients(); });
  const HRESULT hr = Run();
  stopping_ = true;
  if (watcher.joinable()) watcher.join();
  CoUninitialize();
  if (rootTaken_) {  // a server refused the root never started: it has nothing to say stopped
    VaultServerReportStop(languageModule_, false);
    VaultServerLog("The Corvana DAV Server has stopped.");
  }
  return hr == S_OK ? 0 : (SUCCEEDED(hr) ? 1 : 2);
}

int VaultServerModule::RunAsService() {
  asService_ = true;
  static char16_t name[] = u"DAV_Service";
  const SERVICE_TABLE_ENTRYW table[] = {{name, &VaultServerModule::ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    VaultServerLog("the service manager did not take the service: error " + std::to_string(GetLastError()));
    return 2;
  }
  return status_.dwWin32ExitCode == 0 ? 0 : 2;
}

void VaultServerModule::ServiceMain(DWORD, LPWSTR*) {
  VaultServerModule* self = g_module;
  if (!self) return;
  self->ReadHandlerChoice();
  self->statusHandle_ = self->plainHandler_
                            ? RegisterServiceCtrlHandlerW(kServiceName, &VaultServerModule::Handler)
                            : RegisterServiceCtrlHandlerExW(kServiceName, &VaultServerModule::HandlerEx, self);
  if (!self->statusHandle_) {
    VaultServerLog("Handler not installed");
    return;
  }
  self->Report(SERVICE_START_PENDING, kStartWaitHint, 0);
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) {
    hr = self->Run();
    CoUninitialize();
  }
  self->status_.dwWin32ExitCode = SUCCEEDED(hr) ? 0 : static_cast<DWORD>(hr);
  self->status_.dwCheckPoint = 0;
  VaultServerReportStop(self->languageModule_, true);
  VaultServerLog("The Corvana DAV Service has stopped.");
  self->Report(SERVICE_STOPPED, 0, 0);
}

void VaultServerModule::ReadHandlerChoice() {
  HKEY key = nullptr;
  if (FAILED(KsOpenProductKey(u"\\Server", &key))) return;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExW(key, u"ServiceWin2003Compatibility", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                       &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    plainHandler_ = value != 0;
  }
  RegCloseKey(key);
}

DWORD VaultServerModule::AcceptedControls() const {
  return SERVICE_ACCEPT_STOP | (plainHandler_ ? SERVICE_ACCEPT_SHUTDOWN : SERVICE_ACCEPT_PRESHUTDOWN);
}

void VaultServerModule::Handler(DWORD control) {
  if (g_module) g_module->OnControl(control);
}

DWORD VaultServerModule::HandlerEx(DWORD control, DWORD, LPVOID, LPVOID context) {
  static_cast<VaultServerModule*>(context)->OnControl(control);
  return NO_ERROR;
}

void VaultServerModule::OnControl(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN:
      RequestStop();
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_INTERROGATE:
      break;
    default:
      VaultServerLog("Bad service request");
      break;
  }
}

void VaultServerModule::Report(DWORD state, DWORD waitHint, DWORD accepted) {
  status_.dwCurrentState = state;
  status_.dwWaitHint = waitHint;
  status_.dwControlsAccepted = accepted;
  if (asService_ && statusHandle_) SetServiceStatus(statusHandle_, &status_);
}

void VaultServerModule::Checkpoint() {
  if (!asService_ || !statusHandle_) return;
  status_.dwCheckPoint = checkpoint_++;
  SetServiceStatus(statusHandle_, &status_);
}

void VaultServerModule::RequestStop() {
  if (asService_) {
    status_.dwCheckPoint = checkpoint_++;
    Report(SERVICE_STOP_PENDING, kStopWaitHint, status_.dwControlsAccepted);
  }
  PostThreadMessageW(loopThread_, WM_QUIT, 0, 0);
}

void VaultServerModule::WatchClients() {
  using Clock = std::chrono::steady_clock;
  auto idleSince = Clock::now();
  while (!stopping_) {
    Sleep(100);
    if (CvRpcExportedObjectCount() > 0) {
      idleSince = Clock::now();
    } else if (Clock::now() - idleSince >= std::chrono::milliseconds(kShutdownTimeout)) {
      VaultServerLog("the last client has gone");
      RequestStop();
      return;
    }
  }
}

HRESULT VaultServerModule::Run() {
  loopThread_ = GetCurrentThreadId();
  // Every local account may reach the server's socket: the peer credentials say who calls, the user database
  // what that account may do.
  CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                       EOAC_NONE, nullptr);
  CvEnsureMessageQueue();
  if (const HRESULT taken = TakeRoot(); taken != S_OK) return taken;
  rootTaken_ = true;
  HRESULT hr = Start();
  if (FAILED(hr)) {
    VaultStartFailure::Report(hr, options_.dataFolder);
    Stop();
    return hr;
  }
  Loop();
  return Stop();
}

HRESULT VaultServerModule::Start() {
  Checkpoint();
  // The server's messages come from the language module when there is one, else from the program's own texts.
  HRESULT hr = KsLoadEdmErrorTable(KsGetEdmErrorTable(), languageModule_);
  if (FAILED(hr)) {
    VaultServerLog("the error table could not be loaded: " + VaultServerCode(hr));
    return hr;
  }
  hr = EnsureServerKey();
  if (SUCCEEDED(hr)) hr = KsInitializeUserDatabase();
  if (FAILED(hr)) {
    VaultServerLog("the user database could not be set up: " + VaultServerCode(hr));
    return hr;
  }
  userDatabase_ = true;
  Checkpoint();
  pool_ = std::make_unique<ApartmentPool>(options_.apartments ? options_.apartments : DefaultApartments(),
                                          &RegisterApartmentClasses, &RevokeApartmentClasses,
                                          ApartmentPool::kMaxApartments, ApartmentIdleTime());
  g_pool = pool_.get();
  Checkpoint();
  if (!options_.dataStore.empty()) {
    if (HRESULT hr = CreateDefaultDataStore(); FAILED(hr)) return hr;
    if (options_.fullText) SwitchOnFullText();
    GiveRecoveryFolder();
    Checkpoint();
  }
  ComPtr<IUnknown> factory;
  hr = CvClassFactory::Make(&CreateInPool, IID_IUnknown, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr)) {
    hr = CoRegisterClassObject(CLSID_KSLocalServer, factory.Get(), CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &classCookie_);
  }
  ComPtr<IUnknown> repositoryFactory;
  if (SUCCEEDED(hr)) {
    hr = CvClassFactory::Make(&CreateRepositoryInPool, IID_IUnknown, reinterpret_cast<void**>(&repositoryFactory));
  }
  if (SUCCEEDED(hr)) {
    hr = CoRegisterClassObject(CLSID_KSDocumentRepository, repositoryFactory.Get(), CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &repositoryCookie_);
  }
  ComPtr<IUnknown> environmentFactory;
  if (SUCCEEDED(hr)) {
    hr = CvClassFactory::Make(&CreateEnvironmentInPool, IID_IUnknown, reinterpret_cast<void**>(&environmentFactory));
  }
  if (SUCCEEDED(hr)) {
    hr = CoRegisterClassObject(CLSID_KSEDMEnvironment, environmentFactory.Get(), CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &environmentCookie_);
  }
  ComPtr<IUnknown> documentFactory;
  if (SUCCEEDED(hr)) {
    hr = CvClassFactory::Make(&CreateDocumentInPool, IID_IUnknown, reinterpret_cast<void**>(&documentFactory));
  }
  if (SUCCEEDED(hr)) {
    hr = CoRegisterClassObject(kKsDocumentClassId, documentFactory.Get(), CLSCTX_LOCAL_SERVER,
                               REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &documentCookie_);
  }
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateDocumentTypeInPool, kKsDocumentTypeClassId, &documentTypeCookie_);
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateFolderInPool, kKsFolderClassId, &folderCookie_);
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateDocRefTypeInPool, kKsDocRefTypeClassId, &docRefTypeCookie_);
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateDocRefInPool, kKsDocRefClassId, &docRefCookie_);
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateWaitingListInPool, kKsWaitingListClassId, &waitingListCookie_);
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateBaselineInPool, kKsBaselineClassId, &baselineCookie_);
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateInPoolWithInterfaces<&edm::KsCreateWorkPackageInstance>, kKsWorkPackageClassId,
                        &workPackageCookie_);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateInPoolWithInterfaces<&edm::KsCreateWorkListInstance>, kKsWorkListClassId,
                        &workListCookie_);
  }
  if (SUCCEEDED(hr)) hr = RegisterPooled(&CreateFolderTypeInPool, kKsFolderTypeClassId, &folderTypeCookie_);
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateExtensionMappingInPool, kKsExtensionMappingClassId, &extensionMappingCookie_);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateConfigurableFolderInPool, kKsConfigurableFolderClassId, &configurableFolderCookie_);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateDocumentTemplateInPool, kKsDocumentTemplateClassId, &documentTemplateCookie_);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterPooled(&CreateContentIndexSourceInPool, kKsContentIndexSourceClassId, &contentIndexSourceCookie_);
  }
  if (SUCCEEDED(hr)) {
    hr = RegisterPooledClientClasses(std::make_index_sequence<kVaultClientClassCount>(), clientClassCookies_);
  }
  // Running once its classes are registered, as they are resumed: a start that fails before (its data store
  // cannot be made, its account is unknown) never reports running, so the service manager is not ready with it.
  if (SUCCEEDED(hr) && asService_) {
    status_.dwCheckPoint = 0;
    Report(SERVICE_RUNNING, 0, AcceptedControls());
  }
  if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
  if (FAILED(hr)) return hr;
  rootLock_.MarkServing();  // a server activation started meanwhile leaves the clients to this one
  hr = CDavDbLoader::Instance().Init();
  if (FAILED(hr)) {
    VaultServerLog("the cache loader could not start: " + VaultServerCode(hr));
    return hr;
  }
  VaultServerReportStart(languageModule_, asService_);
  VaultServerLog(asService_ ? "The Corvana DAV Service (build 6017) has started."
                            : "The Corvana DAV Server (build 6017) has started.");
  return S_OK;
}

HRESULT VaultServerModule::TakeRoot() {
  pid_t holder = 0;
  // Every server waits for one that is still starting (a client's activation may have started it a moment
  // before): it ends once that one serves, and serves in its place when that one ends without serving.
  const VaultServerLock::Outcome outcome = rootLock_.Take(
      [](pid_t starting) {
        VaultServerLog("waiting for the vault server process " + std::to_string(starting) +
                       ", which is starting on this state root");
      },
      &holder);
  if (outcome == VaultServerLock::Outcome::kTaken) return S_OK;
  std::string root;
  CvStateRoot(&root);
  std::string text;
  HRESULT hr = HRESULT_FROM_WIN32(ERROR_SERVICE_ALREADY_RUNNING);
  if (outcome == VaultServerLock::Outcome::kFailed) {
    hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    text = "cannot serve on " + root + ": its lock " + rootLock_.Path() + " could not be taken";
  } else {
    const std::string who = holder > 0 ? "the vault server process " + std::to_string(holder)
                                       : "another vault server process";
    if (options_.activated) {
      VaultServerLog("the state root " + root + " is served by " + who + ", which serves the client");
      return S_FALSE;
    }
    text = "cannot serve on " + root + ": it is already served by " + who + " (one state root has one vault server)";
  }
  VaultServerLogError(text);
  return hr;
}

void VaultServerModule::Loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
}

HRESULT VaultServerModule::Stop() {
  CDavDbLoader& loader = CDavDbLoader::Instance();
  loader.SetStopping();
  Checkpoint();
  if (asService_) {
    VaultServerReportStopping(languageModule_);
    VaultServerLog("The Corvana DAV Service is stopping.");
  }
  HRESULT result = S_OK;
  if (documentCookie_) {
    CoRevokeClassObject(documentCookie_);
    documentCookie_ = 0;
  }
  for (DWORD* cookie : {&documentTypeCookie_, &documentTemplateCookie_, &folderCookie_, &docRefTypeCookie_,
                        &docRefCookie_, &waitingListCookie_, &baselineCookie_, &folderTypeCookie_,
                        &extensionMappingCookie_, &configurableFolderCookie_,
                        &workPackageCookie_, &workListCookie_, &contentIndexSourceCookie_}) {
    if (*cookie) CoRevokeClassObject(*cookie);
    *cookie = 0;
  }
  for (DWORD cookie : clientClassCookies_) CoRevokeClassObject(cookie);
  clientClassCookies_.clear();
  if (repositoryCookie_) {
    CoRevokeClassObject(repositoryCookie_);
    repositoryCookie_ = 0;
  }
  if (environmentCookie_) {
    CoRevokeClassObject(environmentCookie_);
    environmentCookie_ = 0;
  }
  if (classCookie_) {
    result = CoRevokeClassObject(classCookie_);
    classCookie_ = 0;
  }
  // The clients' connections close while the objects they reach still live: their calls from now on answer
  // RPC_E_DISCONNECTED, and what they held is released in its apartment before the apartments end.
  CvRpcCloseServerConnections();
  Checkpoint();
  loader.StopController();
  Checkpoint();
  if (pool_) pool_->QuitApartments();
  Checkpoint();
  DWORD waited = 0;
  if (!WaitForThreads(&waited, kShortStopWait, &result)) {
    // Threads still busy: the engines may still write for them. Wait for the engines, then longer for the threads.
    VaultServerLog("waiting for the database engines to become idle");
    EngineIdleWait::Wait([this] { Checkpoint(); });
    WaitForThreads(&waited, kLongStopWait, &result);
  }
  loader.Cleanup();
  Checkpoint();
  if (pool_) {
    VaultServerLog("the apartment pool held " + std::to_string(pool_->Size()) + " apartments");
    g_pool = nullptr;
    pool_.reset();  // threads still running after the waits are left to the process exit
  }
  Checkpoint();
  if (userDatabase_) {
    // Informational: the server stops whatever the provider answers.
    if (const HRESULT hr = KsShutdownUserDatabase(); FAILED(hr)) {
      VaultServerLog("the user database stopped with " + VaultServerCode(hr));
    }
    userDatabase_ = false;
  }
  return result;
}

bool VaultServerModule::WaitForThreads(DWORD* waited, DWORD bound, HRESULT* result) {
  CDavDbLoader& loader = CDavDbLoader::Instance();
  HRESULT hr = 1;
  while (*waited < bound && (hr = loader.WaitForLoadThreads(waited, kStopSlice)) == 1) Checkpoint();
  if (FAILED(hr) && SUCCEEDED(*result)) *result = hr;
  if (hr != 0) return false;
  if (!pool_) return true;
  while (*waited < bound) {
    if (pool_->WaitForApartments(kStopSlice)) return true;
    *waited += kStopSlice;
    Checkpoint();
  }
  return false;
}

// A data store without a folder for recovery work is still served: its recovery logs then fail, and the log says
// why. One made by the server has its folder already; an older one, or one an administrator registered by hand, gets
// it here, and an administrator's own setting stays.
void VaultServerModule::GiveRecoveryFolder() {
  const std::string name = WideToUtf8(options_.dataStore);
  const std::u16string folder = KsRecoveryLogFolderIn(options_.dataFolder);
  const HRESULT hr = KsGiveRecoveryLogFolder(options_.dataStore, folder, true);
  if (hr == S_OK) VaultServerLog("recovery logs of data store \"" + name + "\" go into " + WideToUtf8(folder));
  if (FAILED(hr)) {
    VaultServerLog("data store \"" + name + "\" has no folder for recovery logs: " + VaultServerCode(hr));
  }
}

// A data store that cannot be switched on is still served: its searches then fail, and the log says why.
void VaultServerModule::SwitchOnFullText() {
  const std::string name = WideToUtf8(options_.dataStore);
  const HRESULT hr = VaultDefaultFullText::SwitchOn(options_.dataStore);
  if (hr == S_OK) VaultServerLog("full-text search of data store \"" + name + "\" is on (this computer's index service)");
  if (FAILED(hr)) {
    VaultServerLog("full-text search of data store \"" + name + "\" could not be switched on: " + VaultServerCode(hr));
  }
}

// An older server's data store without its behaviour list is still served when the list cannot be given back: its
// clients then learn from their opens what the log says here.
void VaultServerModule::GiveBackBehaviorList(IKSDataStore* store, const std::u16string& name) {
  const HRESULT hr = VaultOlderDataStore::GiveBackBehaviorList(store, name);
  if (hr == S_FALSE) return;
  VaultServerLog("data store \"" + WideToUtf8(name) + "\" had no behaviour list (an older server's): " +
                 (SUCCEEDED(hr) ? std::string("given back, the document model registered")
                                : "it could not be given back: " + VaultServerCode(hr)));
}

HRESULT VaultServerModule::CreateDefaultDataStore() {
  const std::u16string name = options_.dataStore;
  const std::u16string folder = options_.dataFolder;
  return pool_->RunInApartment([&]() -> HRESULT {
    ComPtr<IKSServer> server;
    HRESULT hr = CvCreator<CKSLocalServer>::CreateInstance(nullptr, IID_IKSServer, reinterpret_cast<void**>(&server));
    if (FAILED(hr)) {
      VaultServerLog("the object layer's server could not be created: " + VaultServerCode(hr));
      return hr;
    }
    if (DataStoreInstalled(name)) {
      // Installed but not opening (its files unreadable, its disk full): never made again over what it holds.
      ComPtr<IKSDataStore> store;
      hr = server->GetDataStore(BStr(name).Get(), &store);
      VaultServerLog("data store \"" + WideToUtf8(name) + "\" is installed" +
                     (FAILED(hr) ? " but could not be opened: " + VaultServerFailure(hr) : std::string()));
      if (SUCCEEDED(hr)) GiveBackBehaviorList(store.Get(), name);
      return hr;
    }
    hr = server->CreateDataStore(BStr(name).Get(), BStr(folder + u"/streams").Get(), BStr(folder + u"/data").Get(),
                                 BStr(u"").Get());
    if (FAILED(hr)) {
      VaultServerLog("data store \"" + WideToUtf8(name) + "\" could not be created in " + WideToUtf8(folder) + ": " +
                     VaultServerFailure(hr));
      return hr;
    }
    // Its default section is made now, before the cache loader opens the data store: made later, while a client
    // opens it too, the client would find the data store busy. Its open registers the document model's schema, so
    // that the first client finds a vault it can work in.
    ComPtr<IKSDataStore> created;
    ComPtr<IKSSection> section;
    hr = server->GetDataStore(BStr(name).Get(), &created);
    if (SUCCEEDED(hr)) hr = created->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    if (FAILED(hr)) {
      VaultServerLog("the default section of data store \"" + WideToUtf8(name) +
                     "\" could not be made: " + VaultServerCode(hr));
      return hr;
    }
    VaultServerLog("data store \"" + WideToUtf8(name) + "\" created in " + WideToUtf8(folder));
    return S_OK;
  });
}
