#include "ToolOperations.h"

#include "MgmtsnapResIds.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>
#include <KsTools/KsToolsWebClient.h>

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/OleAuto.h>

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

// The backup location is written first when the user chose another one.
HRESULT PrepareForBackup(const ToolCommand& command, IErrorInfo** error) {
  const char16_t* computer = ToolCommand::Arg(command.computer);
  if (command.detail1 && !command.detail1->IsEmpty()) {
    BStr current;
    const HRESULT read = KsToolsGetBackupLocation(computer, ToolCommand::Arg(command.vault), &current, nullptr);
    if (FAILED(read) || command.detail1->CompareNoCase(CString(current.View())) != 0) {
      const HRESULT hr = KsToolsSetBackupLocation(computer, ToolCommand::Arg(command.vault),
                                                  command.detail1->GetString(), error);
      if (FAILED(hr)) return hr;
    }
  }
  return KsToolsPrepareForBackup(computer, ToolCommand::Arg(command.vault), nullptr, error);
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

}  // namespace

ToolOperationResult ToolOperations::Run(QWidget*, ToolCommand* command) {
  WaitCursor wait;
  ToolOperationResult out;
  out.handled = true;
  const char16_t* computer = ToolCommand::Arg(command->computer);
  const char16_t* vault = ToolCommand::Arg(command->vault);
  IErrorInfo** error = out.error.ReleaseAndGetAddressOf();
  switch (command->id) {
    case kCmdPrepareForBackup:
      out.successCode = KSTOOLS_S_PREPAREDFORBACKUP;
      out.failureCode = KSTOOLS_E_CANNOTPREPAREFORBACKUP;
      out.result = PrepareForBackup(*command, error);
      break;
    case kCmdRestartAfterRestore:
      out.successCode = KSTOOLS_S_BACKUPRESTORED;
      out.failureCode = KSTOOLS_E_CANNOTRESTOREBACKUP;
      out.result = KsToolsRestoreBackupAt(computer, ToolCommand::Arg(command->detail1), nullptr, error);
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
      out.result = KsToolsUpgradeVault(computer, vault, nullptr, error);
      break;
    case kCmdConsistency: {
      const bool checkOnly = (command->options & 0x10000000) != 0;
      out.successCode = checkOnly ? KSTOOLS_S_VAULTCHECKED : KSTOOLS_S_VAULTREPAIRED;
      out.failureCode = checkOnly ? KSTOOLS_E_VAULTINCONSISTENT : KSTOOLS_E_CANNOTREPAIRVAULT;
      VARIANT report;
      VariantInit(&report);
      out.result = KsToolsRepairDatabase(computer, vault, command->options, nullptr, error, &report);
      VariantClear(&report);
      break;
    }
    case kCmdUnlockDocuments:
    case kCmdUnlockUserDocuments: {
      const bool oneUser = command->id == kCmdUnlockUserDocuments;
      out.successCode = oneUser ? KSTOOLS_S_USERDOCUMENTSUNLOCKED : KSTOOLS_S_DOCUMENTSUNLOCKED;
      out.failureCode = oneUser ? KSTOOLS_E_CANNOTUNLOCKUSERDOCUMENTS : KSTOOLS_E_CANNOTUNLOCKDOCUMENTS;
      out.result = KsToolsUnlockAllDocuments(computer, vault, nullptr, oneUser ? ToolCommand::Arg(command->detail2)
                                                                               : nullptr,
                                             FALSE, nullptr, &out.count, error);
      break;
    }
    case kCmdDeleteWebLocation:
      // TODO(next): the vault's own web-access values that name this location are not cleared yet.
      out.failureCode = KSTOOLS_E_CANNOTDELETELOCATION;
      out.result = KsDeletePublishedLocation(computer, vault);
      break;
    case kCmdStreamRecovery:
      out.successCode = KSTOOLS_S_STREAMSRECOVERED;
      out.failureCode = KSTOOLS_E_CANNOTRECOVERSTREAMS;
      out.result = KsToolsRecoverContentStreams(computer, vault, ToolCommand::Arg(command->detail3), nullptr,
                                                &out.count, error);
      break;
    default:
      out.handled = false;
      out.result = S_OK;
  }
  return out;
}
