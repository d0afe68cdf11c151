#include "CKSTVaultToolsConnection.h"

#include "CKSTVaultToolsVault.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <objsrv/KsomServer.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

namespace {

constexpr DWORD kCannotConnect = 0x81980008;
constexpr DWORD kCannotList = 0x81980009;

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

// The data store's engine and full-text switch from its parameters; unknown where they cannot be read.
void ReadDataStoreParameters(const char16_t* computer, const CString& dataStore, VaultDescription* vault) {
  VARIANT parameters;
  VariantInit(&parameters);
  if (FAILED(KsToolsGetDatastoreInfo(computer, dataStore.GetString(), &parameters, nullptr, -1, nullptr))) return;
  LONG type = 0;
  void* value = nullptr;
  if (KsToolsGetNamedServiceParameter(&parameters, u"EngineType", &type, &value, nullptr) == 0 && value &&
      (type == 1 || type == 2))
    vault->engine = CString(static_cast<BSTR>(value));
  if (KsToolsGetNamedServiceParameter(&parameters, u"EnableFullTextSearch", &type, &value, nullptr) == 0 && value)
    vault->fullText = type == 4 ? (*static_cast<LONG*>(value) ? 1 : 0) : -1;
  VariantClear(&parameters);
}

// The data stores the server lists to other processes: those at its version (the list with the upgrade states is
// the server's in-process face only).
HRESULT ReadDataStoreStates(DKSServer* server, VARIANT* answer) { return server->GetInstalledDataStores(answer); }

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

void CKSTVaultToolsConnection::AddVaultNodes(const DataStoreEntry& store, bool isDefault) {
  const char16_t* computer = root()->computerArgument();
  VaultDescription vault;
  vault.dataStore = store.name;
  vault.isDefault = isDefault;
  vault.state = store.state;
  ReadDataStoreParameters(computer, store.name, &vault);
  if (store.state.status & VaultState::kReindexRequired) {
    vault.section = vault.secondName = u"N/A";
    AppendChild(std::make_unique<CKSTVaultToolsVault>(this, vault));
    return;
  }
  VARIANT answer;
  VariantInit(&answer);
  std::vector<SectionEntry> sections;
  if (SUCCEEDED(KsToolsGetInstalledSections(computer, store.name.GetString(), &answer, nullptr)))
    VaultListReader::ReadSections(answer, &sections);
  VariantClear(&answer);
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
    SetListError(kCannotConnect, hr, error.Get());
    return kListFailed;
  }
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
    SetListError(kCannotList, hr, error.Get());
    return kListFailed;
  }
  BStr defaultAddress;
  KsToolsGetDefaultAddress(root()->computerArgument(), &defaultAddress, nullptr);
  DWORD summary = 0;
  for (const DataStoreEntry& store : stores) {
    AddVaultNodes(store, store.name.CompareNoCase(CString(defaultAddress.View())) == 0);
    summary |= store.state.SummaryBits();
  }
  return summary;
}

// The list is read before the console chooses the view, so that a list that cannot be read shows why in the
// message view at once.
void CKSTVaultToolsConnection::PrepareView(const NodeContext& context) {
  if (loaded_) return;
  WaitCursor wait;
  BuildVaultList(context.console);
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
  } else {
    context.console->SelectScopeItem(scopeItem().ID);
  }
  return S_OK;
}

HRESULT CKSTVaultToolsConnection::OnRefresh(const NodeContext& context) { return RefreshListing(context); }

HRESULT CKSTVaultToolsConnection::RunVaultCommand(CKSTVaultToolsVault*, LONG, const NodeContext&) { return S_FALSE; }

HRESULT CKSTVaultToolsConnection::DeleteVault(CKSTVaultToolsVault*, const NodeContext&) { return E_FAIL; }
