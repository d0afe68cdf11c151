#include "CKSTVaultToolsVault.h"

#include "CKSToolsRootNode.h"
#include "CKSTVaultToolsConnection.h"
#include "CKSToolsRootNode.h"
#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "PageCreators.h"
#include "SnapinStrings.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <KsTools/KsToolsDataStores.h>

#include <Com/BStr.h>

namespace {

constexpr GUID kVaultNodeType = {0x517F03F6, 0x678B, 0x11D3, {0xAE, 0xD0, 0x00, 0xE0, 0x29, 0x44, 0xA4, 0xB0}};

const NodeClass kVaultClass{kVaultNodeType,
                            0,
                            0,
                            kImageVault,
                            {{MenuPlace::Top, kCmdAbout, u"&About..."},
                             {MenuPlace::Task, kCmdPrepareForBackup, u"&Prepare for Backup Wizard..."},
                             {MenuPlace::Task, kCmdRestartAfterRestore,
                              u"&Restart After Restore From Backup Wizard..."},
                             {MenuPlace::Task, kCmdUpgradeVaults, u"&Upgrade Vault Wizard..."},
                             {MenuPlace::Task, kCmdRecoveryLog, u"Create Recovery &Log Wizard..."},
                             {MenuPlace::Task, kCmdOpenInConfigurator, u"Open in &Configurator..."},
                             {MenuPlace::Task, kCmdRemoveHistory, u"&Remove History..."},
                             {MenuPlace::Task, kCmdArchive, u"Vault &Archive Wizard..."},
                             {MenuPlace::Task, kCmdUnlockDocuments, u"&Unlock Documents..."},
                             {MenuPlace::Task, kCmdMakeDefault, u"Make &Default"}},
                            738,
                            {kCmdNewVault, 0, kCmdRestartAfterRestore, kCmdPrepareForBackup, 0, kCmdUpgradeVaults, 0,
                             kCmdRecoveryLog, kCmdRemoveHistory, kCmdArchive, kCmdUnlockDocuments, 0,
                             kCmdOpenInConfigurator, 0, kCmdMakeDefault},
                            kVerbProperties | kVerbDelete | kVerbRefresh,
                            1038,
                            {{kIdsColumnName, 200}, {kIdsColumnDescription, 350}}};

}  // namespace

CString KsFormatDefaultName(const CString& name, bool isDefault) {
  if (!isDefault) return name;
  const CString text = FormatSnapinString(kIdsDefaultName, {name.GetString()});
  return text.IsEmpty() ? name : text;
}

CKSTVaultToolsVault::CKSTVaultToolsVault(CKSTVaultToolsConnection* parent, const VaultDescription& vault)
    : CKSToolsData(kVaultClass), parent_(parent), vault_(vault) {
  setNames(KsFormatDefaultName(vault_.secondName, vault_.isDefault), vault_.dataStore);
  scopeItem().nImage = scopeItem().nOpenImage = resultItem().nImage = vault_.state.Image();
}

CString CKSTVaultToolsVault::ColumnText(int column) const {
  switch (column) {
    case 0:
      return displayName();
    case 1:
      return vault_.dataStore;
    case 2:
      return vault_.engine.IsEmpty() ? LoadSnapinString(kIdsUnknown) : vault_.engine;
    case 3:
      return LoadSnapinString(vault_.state.StatusStringId());
    case 4:
      return vault_.fullText < 0 ? CString() : LoadSnapinString(vault_.fullText ? kIdsEnabled : kIdsDisabled);
    default:
      return CString();
  }
}

bool CKSTVaultToolsVault::IsCommandEnabled(LONG command) const { return vault_.state.IsCommandEnabled(command); }

HRESULT CKSTVaultToolsVault::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                    DATA_OBJECT_TYPES type) {
  switch (event) {
    case MMCN_REFRESH:
      return parent_->RefreshListing(context);
    case MMCN_SELECT: {
      if (!HIWORD(arg) || !context.console) return S_OK;
      ComPtr<IConsoleVerb> verbs;
      if (FAILED(context.console->QueryConsoleVerb(&verbs)) || !verbs) return S_OK;
      const bool reindex = (vault_.state.status & VaultState::kReindexRequired) != 0;
      for (MMC_CONSOLE_VERB verb : {MMC_VERB_PROPERTIES, MMC_VERB_DELETE, MMC_VERB_REFRESH}) {
        verbs->SetVerbState(verb, ENABLED, TRUE);
        verbs->SetVerbState(verb, HIDDEN, reindex && verb != MMC_VERB_REFRESH ? TRUE : FALSE);
      }
      return S_OK;
    }
    case MMCN_SHOW:
      if (arg && context.console) InsertColumns(context.console);
      return S_OK;
    case MMCN_DELETE:
      return parent_->DeleteVault(this, context);
    case MMCN_DBLCLICK:
      return MakePropertiesTheDefault(context.console);
    default:
      return CKSToolsData::Notify(event, arg, param, context, type);
  }
}

// A page may have renamed the vault: its name is read again from its first section.
HRESULT CKSTVaultToolsVault::OnPropertyChange(const NodeContext& context) {
  BStr section, display;
  if (KsToolsGetFirstSection(parent_->root()->computerArgument(), vault_.dataStore.GetString(), &section, &display) ==
          S_OK &&
      !display.Empty()) {
    vault_.secondName = CString(display.View());
    setNames(KsFormatDefaultName(vault_.secondName, vault_.isDefault), vault_.dataStore);
  }
  RefreshItemTexts(context.console);
  return S_OK;
}

HRESULT CKSTVaultToolsVault::OnCommand(LONG command, const NodeContext& context) {
  return parent_->RunVaultCommand(this, command, context);
}

HRESULT CKSTVaultToolsVault::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle,
                                                 const NodeContext&, DATA_OBJECT_TYPES type) {
  ComPtr<IDataObject> data;
  GetDataObject(&data, type);
  const char16_t* computer = parent_->root()->computerArgument();
  // The other pages are of the same vault: without its Vault page (the server did not describe it) none is shown.
  if (KsAddPage(callback, KsCreateVaultPage(computer, vault_.dataStore.GetString(), vault_.section.GetString(),
                                            data.Get(), handle, true)) != S_OK)
    return S_OK;
  KsAddPage(callback, KsCreateContentIndexingPage(computer, vault_.dataStore.GetString(), data.Get(), handle, false));
  KsAddPage(callback, KsCreateAdvancedFeaturesPage(computer, vault_.dataStore.GetString(), vault_.section.GetString(),
                                                   data.Get(), handle, false));
  return S_OK;
}

HRESULT CKSTVaultToolsVault::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }
