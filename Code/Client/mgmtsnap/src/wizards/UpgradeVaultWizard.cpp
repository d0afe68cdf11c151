#include "UpgradeVaultWizard.h"

#include "CancelRequest.h"
#include "CancellableWizardSheet.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "IKSExtendedProgress.h"
#include "ToolMessages.h"
#include "UpgradeVaultWizardPage.h"
#include "VaultListReader.h"
#include "WaitCursor.h"
#include "WizardPages.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcPropertySheet.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <QString>

#include <vector>

namespace {

constexpr UINT kIdsCaption = 1106, kIdsSelectTitle = 1107, kIdsSelectSubTitle = 1108, kIdsUpgraded = 1109,
               kIdsUnknown = 755;

const char16_t* Argument(const CString& text) { return text.IsEmpty() ? nullptr : text.GetString(); }

CString EngineOf(const CString& computer, const CString& dataStore) {
  VARIANT main;
  VariantInit(&main);
  CString engine;
  if (SUCCEEDED(KsToolsGetDatastoreInfo(Argument(computer), dataStore, &main, nullptr, KSTOOLS_TRANSFER_ALL, nullptr))) {
    LONG type = 0;
    void* value = nullptr;
    if (KsToolsGetNamedServiceParameter(&main, u"EngineType", &type, &value, nullptr) == 0 && value &&
        type != KSTOOLS_PARAMETER_INTEGER)
      engine = CString(static_cast<BSTR>(value));
  }
  VariantClear(&main);
  return engine.IsEmpty() ? LoadSnapinString(kIdsUnknown) : engine;
}

// Upgrades the ticked vaults in list order until one fails and the administrator stops, or a stop is confirmed.
void UpgradeInTurn(QWidget* parent, UpgradeVaultWizardData* data, IKSExtendedProgress* progress) {
  CancelRequest::Running running(data);
  for (UpgradeVaultEntry& vault : data->vaults) {
    // A confirmed stop ends the run: the vault being upgraded then was left as it was, or (when it had begun to
    // change) upgraded to its end by the server, and no further vault is begun.
    if (data->cancelRequested) break;
    if (!vault.selected || vault.finished || vault.failed) continue;
    ComPtr<IErrorInfo> error;
    HRESULT hr = S_OK;
    {
      WaitCursor wait;
      hr = KsToolsUpgradeVault(Argument(data->computer), vault.name, progress, &error);
    }
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) break;
    (hr == S_OK ? vault.finished : vault.failed) = true;
    if (hr == S_OK) continue;
    ToolCommand shown;
    if (!data->computer.IsEmpty()) shown.computer = data->computer;
    shown.vault = vault.name;
    const CString text = ToolMessages::Format(KSTOOLS_E_CANNOTUPGRADEVAULT, hr, error.Get(), shown, 0);
    if (SnapinMessageBox::Show(parent, text, kMbOkCancel | kMbIconError) != kIdOk) break;
  }
}

}  // namespace

std::shared_ptr<UpgradeVaultWizardData> UpgradeVaultWizard::MakeData(const CString& computer,
                                                                     const CString& preselected) {
  auto data = std::make_shared<UpgradeVaultWizardData>();
  data->computer = computer;
  data->preselected = preselected;
  return data;
}

HRESULT UpgradeVaultWizard::ReadVaults(UpgradeVaultWizardData* data) {
  WaitCursor wait;
  data->loaded = true;
  data->vaults.clear();
  ComPtr<DKSServer> server;
  HRESULT hr = KsToolsConnectToServer(Argument(data->computer), &server);
  VARIANT answer;
  VariantInit(&answer);
  if (SUCCEEDED(hr)) {
    // The upgrade list: the administrators' face of a server reached through another process, the server object's
    // own in this one. (The plain list of data stores is no substitute: it leaves out every data store that is not
    // at the server's version, which are the ones this wizard is for.)
    ComPtr<DKSServer6> administered;
    ComPtr<IKSServer6> states;
    if (SUCCEEDED(server->QueryInterface(IID_DKSServer6, reinterpret_cast<void**>(&administered)))) {
      hr = administered->ListDataStoreStates(&answer);
    } else {
      hr = server->QueryInterface(IID_IKSServer6, reinterpret_cast<void**>(&states));
      if (SUCCEEDED(hr)) hr = states->GetDataStoreStates(&answer);
    }
  }
  std::vector<DataStoreEntry> stores;
  if (SUCCEEDED(hr) && !VaultListReader::ReadDataStores(answer, &stores)) hr = E_UNEXPECTED;
  VariantClear(&answer);
  data->listResult = hr;
  if (FAILED(hr)) return hr;
  for (const DataStoreEntry& store : stores) {
    // Only a vault the server says needs an upgrade is offered: one that needs newer software, or whose state the
    // server does not know, is not the kind an upgrade can help.
    if (store.state.level <= 0) continue;
    UpgradeVaultEntry entry;
    entry.name = store.name;
    BStr display;
    entry.displayName = KsToolsGetFirstSection(Argument(data->computer), store.name, nullptr, &display) == S_OK
                            ? CString(display.View())
                            : store.name;
    entry.engine = EngineOf(data->computer, store.name);
    entry.selected = !data->preselected.IsEmpty() && store.name.CompareNoCase(data->preselected) == 0;
    data->vaults.push_back(entry);
  }
  return hr;
}

bool UpgradeVaultWizard::UpgradeSelected(QWidget* parent, UpgradeVaultWizardData* data, IKSExtendedProgress* progress) {
  UpgradeInTurn(parent, data, progress);
  for (UpgradeVaultEntry& vault : data->vaults) vault.failed = false;
  bool all = true;
  for (const UpgradeVaultEntry& vault : data->vaults) all = all && vault.finished;
  bool selectedDone = true;
  for (const UpgradeVaultEntry& vault : data->vaults) selectedDone = selectedDone && (!vault.selected || vault.finished);
  if (selectedDone) SnapinMessageBox::Show(parent, LoadSnapinString(kIdsUpgraded), kMbIconInformation);
  return all;
}

std::unique_ptr<CcPropertySheet> UpgradeVaultWizard::MakeSheet(QWidget* parent,
                                                              const std::shared_ptr<UpgradeVaultWizardData>& data) {
  const struct {
    WORD dialogId;
    UINT titleId, subTitleId;
  } pages[] = {{975, 0, 0}, {977, kIdsSelectTitle, kIdsSelectSubTitle}, {976, 0, 0}};
  std::vector<ComPtr<CcPropertyPage>> made =
      WizardPages::Make(pages, [&data](DialogTemplate dialogTemplate, const auto& entry, bool first, bool last) {
        return new UpgradeVaultWizardPage(std::move(dialogTemplate), entry.dialogId, data, first, last);
      });
  if (made.empty()) return nullptr;
  return WizardPages::WithSidePicture(
      std::make_unique<CancellableWizardSheet>(QString::fromUtf16(LoadSnapinString(kIdsCaption).GetString()),
                                               std::move(made), parent, CcPropertySheet::kWizard97,
                                               CancelRequest::WhileRunning(data)));
}

HRESULT UpgradeVaultWizard::Run(QWidget* parent, const CString& computer, const CString& preselected) {
  std::shared_ptr<UpgradeVaultWizardData> data = MakeData(computer, preselected);
  std::unique_ptr<CcPropertySheet> sheet = MakeSheet(parent, data);
  if (!sheet) return E_FAIL;
  sheet->DoModal();
  return data->listResult;
}
