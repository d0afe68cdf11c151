#include "CKSTVaultToolsConnection.h"

#include "CKSTVaultToolsVault.h"
#include "CKSToolsRootNode.h"
#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "PageCreators.h"
#include "SnapinStrings.h"
#include "ServiceCommands.h"
#include "SnapinMessageBox.h"
#include "ToolCommandDispatcher.h"
#include "WaitCursor.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ksl/Help.h>

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsUtilities.h>
#include <Registry/Registry.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomParameters.h>
#include <objsrv/KsomServer.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

namespace {

constexpr LONG kBackupHelpTopic = 1026, kUpgradeHelpTopic = 1028;

const NodeClass kConnectionClass{
    kVaultServerNodeType,
    kIdsVaultServerName,
    kIdsVaultServerDescription,
    kImageVaultServer,
    {{MenuPlace::Top, kCmdAbout, u"&About..."},
     {MenuPlace::New, kCmdNewVault, u"&Vault..."},
     {MenuPlace::Task, kCmdStartService, u"Sta&rt Service..."},
     {MenuPlace::Task, kCmdStopService, u"St&op Service..."},
     {MenuPlace::Task, kCmdRestartService, u"&Restart Service"},
     {MenuPlace::Task, kCmdPrepareForBackup, u"&Prepare for Backup Wizard..."},
     {MenuPlace::Task, kCmdRestartAfterRestore, u"R&estart After Restore From Backup Wizard..."},
     {MenuPlace::Task, kCmdUpgradeVaults, u"Up&grade Vault Wizard..."}},
    783,
    {kCmdStartService, kCmdStopService, kCmdRestartService, 0, kCmdNewVault, 0, kCmdRestartAfterRestore,
     kCmdPrepareForBackup, 0, kCmdUpgradeVaults},
    kVerbProperties | kVerbRefresh,
    1037,
    {{kIdsColumnDisplayName, 150},
     {kIdsColumnName, 150},
     {kIdsColumnEngine, 100},
     {kIdsColumnStatus, 150},
     {kIdsColumnContentIndexing, 100}}};

// The data store's engine and full-text switch from its parameters, read through the connection the list is read
// with (two values, not the whole parameter set through a connection of their own); unknown where they cannot be
// read.
void ReadDataStoreParameters(DKSServer* server, const CString& dataStore, VaultDescription* vault) {
  ComPtr<IDispatch> parameters;
  if (FAILED(server->GetDataStoreParameters(BStr(dataStore.GetString()).Get(), &parameters)) || !parameters) return;
  // One face answers both where the server has it (each face asked for is a round trip); an older one answers
  // the engine alone.
  ComPtr<IKSGenericParameters3> fullText;
  ComPtr<IKSGenericParameters> general;
  if (SUCCEEDED(parameters.As(&fullText)))
    general = fullText.Get();
  else if (FAILED(parameters.As(&general)))
    return;
  BStr engine;
  if (SUCCEEDED(general->get_EngineName(&engine)) && !engine.Empty()) vault->engine = CString(engine.View());
  VARIANT_BOOL enabled = VARIANT_FALSE;
  if (fullText && SUCCEEDED(fullText->get_EnableFullTextSearch(&enabled))) vault->fullText = enabled ? 1 : 0;
}

// The data store's sections (its vaults) through the connection the list is read with.
HRESULT ReadSections(DKSServer* server, const CString& dataStore, VARIANT* sections) {
  ComPtr<IDispatch> found;
  HRESULT hr = server->GetDataStore(BStr(dataStore.GetString()).Get(), &found);
  ComPtr<DKSDataStore> store;
  if (SUCCEEDED(hr)) hr = found ? found.As(&store) : E_UNEXPECTED;
  if (FAILED(hr)) return hr;
  hr = store->get_Sections(sections);
  // A transport that lost the answer on its way is asked once more.
  if (hr == HRESULT_FROM_WIN32(RPC_X_BAD_STUB_DATA)) {
    VariantClear(sections);
    hr = store->get_Sections(sections);
  }
  return hr;
}

// The data stores with their upgrade states, engines, full-text switches and sections, which the server gives its
// administrators in one answer; others (and a server without that list) get the plain list of the data stores at
// the server's version, and each data store's details are asked for one by one.
HRESULT ReadDataStoreStates(DKSServer* server, VARIANT* answer) {
  ComPtr<DKSServer5> administered;
  if (SUCCEEDED(server->QueryInterface(IID_DKSServer5, reinterpret_cast<void**>(&administered))) &&
      SUCCEEDED(administered->ListDataStoreStates(answer)))
    return S_OK;
  VariantClear(answer);
  return server->GetInstalledDataStores(answer);
}

}  // namespace

CKSTVaultToolsConnection::CKSTVaultToolsConnection(CKSToolsRootNode* root)
    : CServiceNode(kConnectionClass, root, u"DAV_Service") {
  UpdateStatus(nullptr);
}

void CKSTVaultToolsConnection::SetListError(DWORD message, HRESULT result, IErrorInfo* error) {
  LPWSTR text = KsToolsFormatMessage(message, result, error, nullptr, root()->computerArgument(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 0, nullptr);
  setErrorText(text ? CString(text) : CString());
  LocalFree(text);
}

void CKSTVaultToolsConnection::AddVaultNodes(DKSServer* server, const DataStoreEntry& store, bool isDefault) {
  VaultDescription vault;
  vault.dataStore = store.name;
  vault.isDefault = isDefault;
  vault.state = store.state;
  if (store.described) {
    vault.engine = store.engine;
    vault.fullText = store.fullText;
  } else {
    ReadDataStoreParameters(server, store.name, &vault);
  }
  if (store.state.status & VaultState::kReindexRequired) {
    vault.section = vault.secondName = u"N/A";
    AppendChild(std::make_unique<CKSTVaultToolsVault>(this, vault));
    return;
  }
  std::vector<SectionEntry> sections = store.sections;
  if (!store.described) {
    VARIANT answer;
    VariantInit(&answer);
    if (SUCCEEDED(ReadSections(server, store.name, &answer))) VaultListReader::ReadSections(answer, &sections);
    VariantClear(&answer);
  }
  for (const SectionEntry& section : sections) {
    vault.section = section.name;
    vault.secondName = section.secondName;
    AppendChild(std::make_unique<CKSTVaultToolsVault>(this, vault));
  }
}

DWORD CKSTVaultToolsConnection::BuildVaultList(IConsole* console) {
  loaded_ = true;
  DeleteChildren(console);
  setErrorText(CString());
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(root()->computerArgument(), &server);
  if (FAILED(hr)) {
    UpdateStatus(console);
    ComPtr<IErrorInfo> error;
    GetErrorInfo(0, &error);
    SetListError(KSTOOLS_W_CANNOTCONNECT, hr, error.Get());
    return kListFailed;
  }
  // A root named after no computer takes the name of the computer whose server answered, when that is another.
  BStr serverComputer;
  if (!root()->computerArgument() && SUCCEEDED(server->get_ComputerName(&serverComputer)) && !serverComputer.Empty() &&
      !KsIsSameComputer(serverComputer.Get(), nullptr))
    root()->SetComputer(serverComputer.Get(), nullptr, false);
  UpdateStatus(console);
  VARIANT answer;
  VariantInit(&answer);
  hr = ReadDataStoreStates(server.Get(), &answer);
  std::vector<DataStoreEntry> stores;
  if (SUCCEEDED(hr) && !VaultListReader::ReadDataStores(answer, &stores)) hr = E_UNEXPECTED;
  VariantClear(&answer);
  if (FAILED(hr)) {
    ComPtr<IErrorInfo> error;
    GetErrorInfo(0, &error);
    SetListError(KSTOOLS_W_CANNOTLISTVAULTS, hr, error.Get());
    return kListFailed;
  }
  BStr defaultAddress;
  KsToolsGetDefaultAddress(root()->computerArgument(), &defaultAddress, nullptr);
  DWORD summary = 0;
  for (const DataStoreEntry& store : stores) {
    AddVaultNodes(server.Get(), store, store.name.CompareNoCase(CString(defaultAddress.View())) == 0);
    summary |= store.state.SummaryBits();
  }
  CheckGlobalGroups(console);
  return summary;
}

// The list is read before the console chooses the view, so that a list that cannot be read shows why in the
// message view at once.
void CKSTVaultToolsConnection::PrepareView(const NodeContext& context) {
  if (loaded_) return;
  DWORD summary = 0;
  {
    WaitCursor wait;
    summary = BuildVaultList(context.console);
  }
  if (summary == kListFailed) return;
  // What the administrator should do next, before the list shows.
  const UINT advice = (summary & 0x4) ? kIdsScheduleBackup : (summary & 0x1) ? kIdsUpgradeVaults : 0;
  if (!advice) return;
  // Each advice has its topic in the guide: how to schedule a backup, how to upgrade.
  const LONG topic = advice == kIdsScheduleBackup ? kBackupHelpTopic : kUpgradeHelpTopic;
  BStr display;
  display.Attach(KsGetComputerDisplayName(root()->computerArgument()));
  SnapinMessageBox::Show(ConsoleMainWindow(context.console), FormatSnapinString(advice, {display.Get()}),
                         kMbOk | kMbIconWarning, CString(), KSL::GetHelpTopicRef(topic).text);
}

void CKSTVaultToolsConnection::CheckGlobalGroups(IConsole* console) {
  HKEY key = nullptr;
  if (FAILED(KsToolsOpenProductKey(root()->computerArgument(), FALSE, u"OML", &key))) return;
  DWORD value = 0, type = 0, size = sizeof value;
  const bool set = RegQueryValueExW(key, u"BrowseForGlobalGroups", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                    &size) == ERROR_SUCCESS &&
                   type == REG_DWORD && size == sizeof value;
  if (!set) {
    BStr display;
    display.Attach(KsGetComputerDisplayName(root()->computerArgument()));
    const int answer = SnapinMessageBox::Show(ConsoleMainWindow(console),
                                              FormatSnapinString(kIdsGlobalGroups, {display.Get()}),
                                              kMbOkCancel | kMbIconQuestion);
    const DWORD browse = answer == kIdOk ? 0 : 1;
    RegSetValueExW(key, u"BrowseForGlobalGroups", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&browse), sizeof browse);
  }
  RegCloseKey(key);
}

HRESULT CKSTVaultToolsConnection::OnShow(const NodeContext& context) {
  if (!context.console) return S_OK;
  InsertColumns(context.console);
  return SyncResultItems(context.console);
}

bool CKSTVaultToolsConnection::IsListedInResultPane(IConsole* console) const {
  ComPtr<IResultData> results;
  if (!console || FAILED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results)))) return false;
  HRESULTITEM item = 0;
  return results->FindItemByLParam(cookie(), &item) == S_OK && item;
}

HRESULT CKSTVaultToolsConnection::RefreshListing(const NodeContext& context) {
  loaded_ = false;
  if (!context.console) return S_OK;
  if (IsListedInResultPane(context.console)) {
    root()->CreateChildren(context.console);
  } else if (shown_) {
    // Selecting the list that is shown already shows nothing new: it is read and put in place here.
    ListChanged(context);
  } else {
    context.console->SelectScopeItem(scopeItem().ID);
  }
  return S_OK;
}

HRESULT CKSTVaultToolsConnection::OnRefresh(const NodeContext& context) { return RefreshListing(context); }

HRESULT CKSTVaultToolsConnection::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                         DATA_OBJECT_TYPES type) {
  if (event == MMCN_SHOW) shown_ = arg != 0;
  return CServiceNode::Notify(event, arg, param, context, type);
}

ToolCommand CKSTVaultToolsConnection::VaultCommand(const CKSTVaultToolsVault& vault, LONG id) const {
  ToolCommand command;
  command.id = id;
  if (!root()->computer().IsEmpty()) command.computer = root()->computer();
  command.vault = vault.vault().dataStore;
  command.detail1 = vault.vault().section;
  command.detail2 = vault.vault().secondName;
  return command;
}

void CKSTVaultToolsConnection::ListChanged(const NodeContext& context) {
  loaded_ = false;
  if (!shown_ || !context.console) return;
  PrepareView(context);
  SyncResultItems(context.console);
}

namespace {

// Commands after which the vault list is no longer what the server has.
bool ChangesTheList(LONG command) {
  switch (command) {
    case kCmdMakeDefault:
    case kCmdDeleteVault:
    case kCmdUpgradeVaults:
    case kCmdNewVault:
    case kCmdPrepareForBackup:
    case kCmdRestartAfterRestore:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The service's commands first: every service node shows the new state; then the server's tool commands.
HRESULT CKSTVaultToolsConnection::OnCommand(LONG command, const NodeContext& context) {
  bool handled = false;
  HRESULT hr = ServiceCommands::Run(command, &handled, context.console, root()->computerArgument(), serviceName());
  if (handled) {
    root()->NotifyChildrenPropertyChange(context);
    UpdateStatus(context.console);
    if (hr == S_OK) ListChanged(context);
    return hr;
  }
  ToolCommand tool;
  tool.id = command;
  if (!root()->computer().IsEmpty()) tool.computer = root()->computer();
  hr = ToolCommandDispatcher::ExecuteInConsole(context.console, tool, &handled);
  UpdateStatus(context.console);
  if (handled && hr == S_OK && ChangesTheList(command)) ListChanged(context);
  return handled ? S_OK : S_FALSE;
}

HRESULT CKSTVaultToolsConnection::RunVaultCommand(CKSTVaultToolsVault* vault, LONG command,
                                                  const NodeContext& context) {
  bool handled = false;
  const HRESULT hr = ToolCommandDispatcher::ExecuteInConsole(context.console, VaultCommand(*vault, command), &handled);
  UpdateStatus(context.console);
  // The vault node is gone once the list is read again.
  if (handled && hr == S_OK && ChangesTheList(command)) ListChanged(context);
  return handled ? hr : S_FALSE;
}

CString CKSTVaultToolsConnection::DeleteQuestion(const CKSTVaultToolsVault& vault) const {
  const char16_t* computer = root()->computerArgument();
  const VaultDescription& described = vault.vault();
  VARIANT main, rootArray;
  VariantInit(&main);
  VariantInit(&rootArray);
  CString dataPath, streamsPath;
  if (SUCCEEDED(KsToolsGetDatastoreInfo(computer, described.dataStore.GetString(), &main, &rootArray, -1, nullptr))) {
    LONG type = 0;
    void* value = nullptr;
    if (KsToolsGetNamedServiceParameter(&main, u"DataPath", &type, &value, nullptr) == 0 && value && type != 4)
      dataPath = CString(static_cast<BSTR>(value));
    if (KsToolsGetNamedServiceParameter(&rootArray, u"RootPath", &type, &value, nullptr) == 0 && value && type != 4)
      streamsPath = CString(static_cast<BSTR>(value));
  }
  VariantClear(&main);
  VariantClear(&rootArray);
  LONG count = 0;
  CString documents = LoadSnapinString(kIdsUnknown);
  if (SUCCEEDED(KsToolsGetNumberOfDocuments(computer, described.dataStore.GetString(), described.section.GetString(),
                                            &count, nullptr)))
    documents.Format(u"%ld", static_cast<long>(count));
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer));
  CString question;
  question.Format(LoadSnapinString(kIdsConfirmDeleteVault), described.secondName.GetString(), display.Get(),
                  dataPath.GetString(), streamsPath.GetString(), documents.GetString());
  return question;
}

HRESULT CKSTVaultToolsConnection::DeleteVault(CKSTVaultToolsVault* vault, const NodeContext& context) {
  if (SnapinMessageBox::Show(ConsoleMainWindow(context.console), DeleteQuestion(*vault),
                             kMbYesNo | kMbIconQuestion) != kIdYes)
    return E_FAIL;
  bool handled = false;
  const HRESULT hr =
      ToolCommandDispatcher::ExecuteInConsole(context.console, VaultCommand(*vault, kCmdDeleteVault), &handled);
  if (!handled || FAILED(hr)) return E_FAIL;
  ListChanged(context);
  return S_OK;
}

HRESULT CKSTVaultToolsConnection::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle,
                                                      const NodeContext& context, DATA_OBJECT_TYPES type) {
  CServiceNode::CreatePropertyPages(callback, handle, context, type);
  KsAddPage(callback, KsCreateEnginePage(root()->computerArgument()));
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  KsAddPage(callback, KsCreateServerSettingsPage(root()->computerArgument(), data.Get(), handle, false));
  return S_OK;
}
