#include "ToolOperations.h"

#include "Configurator.h"
#include "ConsistencyReport.h"
#include "MgmtsnapResIds.h"
#include "SnapinMessageFilter.h"
#include "VaultWebAccess.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsTemplates.h>
#include <KsTools/KsToolsUtilities.h>
#include <KsTools/KsToolsWebClient.h>

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>

#include <Engine/EngineServer.h>

namespace {

// More than one section: only the section goes; the data store's last section takes the data store with it.
bool HasOtherSections(const ToolCommand& command) {
  VARIANT sections;
  VariantInit(&sections);
  const HRESULT hr = KsToolsGetInstalledSections(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault),
                                                 &sections, nullptr);
  bool several = false;
  if (hr == S_OK && sections.vt == (VT_ARRAY | VT_VARIANT) && sections.parray) {
    LONG low = 0, high = -1;
    SafeArrayGetLBound(sections.parray, 1, &low);
    SafeArrayGetUBound(sections.parray, 1, &high);
    several = high > low;
  }
  VariantClear(&sections);
  return several;
}

HRESULT DeleteVault(const ToolCommand& command, IErrorInfo** error) {
  const char16_t* computer = ToolCommand::Arg(command.computer);
  if (command.detail1 && !command.detail1->IsEmpty() && HasOtherSections(command))
    return KsToolsDeleteSection(computer, ToolCommand::Arg(command.vault), command.detail1->GetString(), error);
  return KsToolsDeleteDatastore(computer, ToolCommand::Arg(command.vault), error);
}

// A location the user chose becomes the stored one together with the backup, as one step of the server's, so that
// another backup of the vault started meanwhile never sends its files there.
HRESULT PrepareForBackup(const ToolCommand& command, IKSProgress* progress, IErrorInfo** error) {
  const char16_t* computer = ToolCommand::Arg(command.computer);
  HRESULT hr = command.detail1 && !command.detail1->IsEmpty()
                   ? KsToolsPrepareForBackupAt(computer, ToolCommand::Arg(command.vault), command.detail1->GetString(),
                                               progress, error)
                   : KsToolsPrepareForBackup(computer, ToolCommand::Arg(command.vault), progress, error);
  // Option bit 1: the vault's environment template goes with the backup.
  if (SUCCEEDED(hr) && (command.options & 2)) {
    BStr written;
    hr = KsToolsExportEnvTemplate(0, computer, ToolCommand::Arg(command.vault), ToolCommand::Arg(command.detail1),
                                  progress, &written, error);
  }
  return hr;
}

HRESULT RecoveryLog(ToolCommand* command, IErrorInfo** error) {
  const char16_t* computer = ToolCommand::Arg(command->computer);
  if (!command->detail1) {
    BStr section, display;
    command->detail2.reset();
    if (KsToolsGetFirstSection(computer, ToolCommand::Arg(command->vault), &section, &display) == S_OK) {
      command->detail1 = CString(section.View());
      command->detail2 = CString(display.View());
    }
  }
  const HRESULT hr =
      KsToolsCreateRecoveryLog(computer, ToolCommand::Arg(command->vault), ToolCommand::Arg(command->detail1),
                               ToolCommand::Arg(command->detail3), command->options & 1, (command->options >> 1) & 1,
                               error);
  if (!command->detail2) command->detail2 = command->detail1;
  return hr;
}

HRESULT RemoveHistory(ToolCommand* command, IErrorInfo** error) {
  GUID workPackage{};
  if (command->detail4 && !command->detail4->IsEmpty() &&
      FAILED(CLSIDFromString(command->detail4->GetString(), &workPackage)))
    workPackage = GUID{};
  const HRESULT hr = KsToolsRemoveHistory(ToolCommand::Arg(command->computer), ToolCommand::Arg(command->vault),
                                          ToolCommand::Arg(command->detail1), &workPackage, command->moment,
                                          command->options != 0, error);
  BSTR shown = nullptr;
  if (SUCCEEDED(VarBstrFromDate(KsToolsVariantTimeToLocal(command->moment), 0, 0, &shown)) && shown)
    command->detail4 = CString(shown);
  SysFreeString(shown);
  return hr;
}

// Deleting a location unlinks the vault that it published first.
HRESULT DeleteWebLocation(const ToolCommand& command) {
  const char16_t* computer = ToolCommand::Arg(command.computer);
  BStr vault;
  if (SUCCEEDED(KsGetPublishedLocation(computer, ToolCommand::Arg(command.vault), &vault, nullptr, nullptr, nullptr)))
    VaultWebAccess::Sync(computer, ToolCommand::Arg(command.vault), vault.Get(), nullptr);
  return KsDeletePublishedLocation(computer, ToolCommand::Arg(command.vault));
}

// A new location under a new key; the vault it publishes is linked to it. The vault argument is its name.
HRESULT NewWebLocation(const ToolCommand& command) {
  GUID id{};
  HRESULT hr = CoCreateGuid(&id);
  if (FAILED(hr)) return hr;
  char16_t key[40] = {};
  StringFromGUID2(id, key, 40);
  const char16_t* computer = ToolCommand::Arg(command.computer);
  hr = KsAddPublishedLocation(computer, key, ToolCommand::Arg(command.detail1), ToolCommand::Arg(command.vault),
                              nullptr);
  if (hr == S_OK)
    VaultWebAccess::Sync(computer, key, ToolCommand::Arg(command.detail1), ToolCommand::Arg(command.vault));
  return hr;
}

HRESULT CheckConsistency(const ToolCommand& command, IKSProgress* progress, IErrorInfo** error, CString* report) {
  const char16_t* computer = ToolCommand::Arg(command.computer);
  const char16_t* vault = ToolCommand::Arg(command.vault);
  VARIANT counters;
  VariantInit(&counters);
  const HRESULT hr = KsToolsRepairDatabase(computer, vault, command.options, progress, error, &counters);
  if (FAILED(hr)) {
    *report += ConsistencyReport::FailureText();
    VariantClear(&counters);
    return hr;
  }
  LONG unreferenced = 0;
  const bool cleaned = (command.options & 0x80000000) &&
                       SUCCEEDED(KsToolsCleanDeletedStaticCollections(computer, vault, 1000, 0, progress,
                                                                      &unreferenced, nullptr));
  *report += ConsistencyReport::CountersText(counters);
  if (cleaned && unreferenced) *report += ConsistencyReport::CleanupText(unreferenced);
  VariantClear(&counters);
  return hr;
}

}  // namespace

CString ToolOperations::StripDataStoreIni(const CString& location) {
  constexpr int kLength = 13;  // "DataStore.ini"
  if (location.GetLength() < kLength || location.Right(kLength).CompareNoCase(u"DataStore.ini") != 0) return location;
  return location.Left(location.GetLength() - kLength);
}

ToolOperationResult ToolOperations::Run(QWidget* parent, ToolCommand* command, IKSProgress* progress) {
  WaitCursor wait;
  // The server's progress reports come in, and the console keeps painting, while a call waits; the long checks
  // and recoveries let every message through (their dialogs can be closed meanwhile).
  MessageFilterScope filter(command->id == kCmdStreamRecovery || command->id == kCmdConsistency);
  ToolOperationResult out;
  out.handled = true;
  const char16_t* computer = ToolCommand::Arg(command->computer);
  const char16_t* vault = ToolCommand::Arg(command->vault);
  IErrorInfo** error = out.error.ReleaseAndGetAddressOf();
  switch (command->id) {
    case kCmdPrepareForBackup:
      out.successCode = KSTOOLS_S_PREPAREDFORBACKUP;
      out.failureCode = KSTOOLS_E_CANNOTPREPAREFORBACKUP;
      out.result = PrepareForBackup(*command, progress, error);
      break;
    case kCmdRestartAfterRestore:
      out.successCode = KSTOOLS_S_BACKUPRESTORED;
      out.failureCode = KSTOOLS_E_CANNOTRESTOREBACKUP;
      out.result = KsToolsRestoreBackupAt(
          computer, command->detail1 ? StripDataStoreIni(*command->detail1).GetString() : nullptr, progress, error);
      break;
    case kCmdRecoveryLog:
      out.successCode = KSTOOLS_S_RECOVERYLOGCREATED;
      out.failureCode = KSTOOLS_E_CANNOTCREATERECOVERYLOG;
      out.result = RecoveryLog(command, error);
      break;
    case kCmdDeleteVault:
      out.failureCode = KSTOOLS_E_CANNOTDELETEVAULT;
      out.result = DeleteVault(*command, error);
      break;
    case kCmdMakeDefault:
      out.failureCode = KSTOOLS_E_CANNOTSETDEFAULTVAULT;
      out.result = KsToolsSetDefaultAddress(computer, vault, error);
      break;
    case kCmdUpgradeVaults:
      out.failureCode = KSTOOLS_E_CANNOTUPGRADEVAULT;
      out.result = KsToolsUpgradeVault(computer, vault, progress, error);
      break;
    case kCmdConsistency: {
      const bool checkOnly = (command->options & 0x10000000) != 0;
      out.successCode = checkOnly ? KSTOOLS_S_VAULTCHECKED : KSTOOLS_S_VAULTREPAIRED;
      out.failureCode = checkOnly ? KSTOOLS_E_VAULTINCONSISTENT : KSTOOLS_E_CANNOTREPAIRVAULT;
      out.result = CheckConsistency(*command, progress, error, &out.report);
      break;
    }
    case kCmdUnlockDocuments:
    case kCmdUnlockUserDocuments: {
      const bool oneUser = command->id == kCmdUnlockUserDocuments;
      out.successCode = oneUser ? KSTOOLS_S_USERDOCUMENTSUNLOCKED : KSTOOLS_S_DOCUMENTSUNLOCKED;
      out.failureCode = oneUser ? KSTOOLS_E_CANNOTUNLOCKUSERDOCUMENTS : KSTOOLS_E_CANNOTUNLOCKDOCUMENTS;
      out.result = KsToolsUnlockAllDocuments(computer, vault, nullptr, oneUser ? ToolCommand::Arg(command->detail2)
                                                                               : nullptr,
                                             FALSE, progress, &out.count, error);
      break;
    }
    case kCmdDeleteWebLocation:
      out.failureCode = KSTOOLS_E_CANNOTDELETELOCATION;
      out.result = DeleteWebLocation(*command);
      break;
    case kCmdNewWebLocation:
      out.failureCode = KSTOOLS_E_CANNOTADDLOCATION;
      out.result = NewWebLocation(*command);
      break;
    case kCmdOpenInConfigurator:
      out.result = Configurator::Start(parent, computer, vault, ToolCommand::Arg(command->detail1));
      break;
    case kCmdRemoveHistory:
      out.successCode = KSTOOLS_S_HISTORYREMOVED;
      out.failureCode = KSTOOLS_E_CANNOTREMOVEHISTORY;
      out.result = RemoveHistory(command, error);
      break;
    case kCmdArchive:
      out.successCode = KSTOOLS_S_FOLDERARCHIVED;
      out.failureCode = KSTOOLS_E_CANNOTARCHIVEFOLDER;
      out.result = KsToolsArchiveVaultFolder(0, computer, vault, ToolCommand::Arg(command->detail1),
                                             ToolCommand::Arg(command->detail3), static_cast<DWORD>(command->options),
                                             progress, error);
      break;
    case kCmdStreamRecovery:
      out.successCode = KSTOOLS_S_STREAMSRECOVERED;
      out.failureCode = KSTOOLS_E_CANNOTRECOVERSTREAMS;
      out.result = KsToolsRecoverContentStreams(computer, vault, ToolCommand::Arg(command->detail3), progress,
                                                &out.count, error);
      break;
    default:
      out.handled = false;
      out.result = S_OK;
  }
  return out;
}
