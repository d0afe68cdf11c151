#include "ToolCommandDispatcher.h"

#include "AboutWindow.h"
#include "CKSProgressMMC.h"
#include "CMgmtsnapApp.h"
#include "MaintenanceWizard.h"
#include "NewVaultWizard.h"
#include "UpgradeVaultWizard.h"
#include "ConsoleMainWindow.h"
#include "MgmtsnapResIds.h"
#include "ProgressDialog.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"
#include "ToolOperations.h"
#include "WaitCursor.h"

#include <Ksl/ProductText.h>
#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsParameters.h>

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>

#include <QString>
#include <QWidget>


namespace {

// The vault's backup location on the server; none when it is empty or cannot be read.
OptionalText BackupLocation(const OptionalText& computer, const char16_t* dataStore) {
  BStr location;
  WaitCursor wait;
  if (FAILED(KsToolsGetBackupLocation(ToolCommand::Arg(computer), dataStore, &location, nullptr)) || location.Empty())
    return std::nullopt;
  return CString(location.View());
}

void PrepareBackupLocation(ToolCommand* command) {
  command->detail1.reset();
  command->detail2.reset();
  if (command->vault) command->detail1 = BackupLocation(command->computer, command->vault->GetString());
  if (!command->detail1) command->detail1 = BackupLocation(command->computer, u"_Template");
  if (command->detail1 && command->id == kCmdRestartAfterRestore) *command->detail1 += u"\\DataStore.ini";
}

LONG HexadecimalOptions(const OptionalText& text, LONG fallback) {
  if (!text) return fallback;
  return static_cast<LONG>(QString::fromUtf16(text->GetString()).trimmed().toUInt(nullptr, 16));
}

// Commands whose operation needs what only their wizard asks for (the folder and destination of an archive, the
// vault of a new web location): without it they are left to the wizard.
bool AwaitsWizard(const ToolCommand& command) {
  switch (command.id) {
    case kCmdArchive: return !command.detail1 || !command.detail3;
    case kCmdNewWebLocation: return !command.detail1 || !command.vault;
    default: return false;
  }
}

// Operations that report their progress while the server works: they run in the progress dialog.
bool ReportsProgress(LONG id) {
  switch (id) {
    case kCmdPrepareForBackup:
    case kCmdRestartAfterRestore:
    case kCmdUpgradeVaults:
    case kCmdConsistency:
    case kCmdStreamRecovery:
    case kCmdArchive:
    case kCmdUnlockDocuments:
    case kCmdUnlockUserDocuments:
      return true;
    default:
      return false;
  }
}

constexpr UINT kIdsWorkingOnVault = 20003;

ToolOperationResult RunWithProgress(QWidget* parent, ToolCommand* command) {
  BSTR computer = KsGetComputerDisplayName(ToolCommand::Arg(command->computer));
  const CString message = KSL::ExpandProductName(
      FormatSnapinString(kIdsWorkingOnVault, {ToolCommand::Arg(command->vault), computer}));
  SysFreeString(computer);
  ToolOperationResult run;
  ProgressDialog dialog(ProgressDialog::kOperationTemplate, parent, message);
  dialog.Run([&](ProgressDialog& shown) {
    IKSExtendedProgress* progress = shown.NewSink(command->id == kCmdConsistency);
    run = ToolOperations::Run(&shown, command, progress);
    KsReleaseProgressMMC(progress);
    return run.result;
  });
  return run;
}

}  // namespace

DATE KsNowUtc() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  DATE date = 0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

HRESULT ToolCommandDispatcher::Prepare(ToolCommand* command, bool* handled) {
  *handled = true;
  switch (command->id) {
    case kCmdPrepareForBackup:
    case kCmdRestartAfterRestore:
      PrepareBackupLocation(command);
      return 0;
    case kCmdRecoveryLog:
    case kCmdConsistency:
    case kCmdArchive:
      command->detail1.reset();
      command->detail2.reset();
      command->detail3.reset();
      if (command->id == kCmdConsistency) command->options = HexadecimalOptions(command->detail4, 0x4000FFF9);
      if (command->id == kCmdArchive) {
        VARIANT noCount;
        VariantInit(&noCount);
        noCount.vt = VT_NULL;
        command->options = KsToolsEncodeArchiveParameters(0, noCount, TRUE, FALSE, FALSE, FALSE, FALSE, FALSE, FALSE);
      }
      return 0;
    case kCmdOpenInConfigurator:
      if (!command->detail1) return 1;
      [[fallthrough]];
    case kCmdDeleteVault:
    case kCmdMakeDefault:
    case kCmdDeleteWebLocation:
      return command->vault ? 0 : 1;
    case kCmdRemoveHistory:
      if (!command->vault || !command->detail1) return 1;
      command->moment = KsNowUtc();
      command->options = 1;
      command->detail3 = LoadSnapinString(kIdsMainArea);
      command->detail4.reset();
      return 0;
    case kCmdUnlockDocuments:
    case kCmdUnlockUserDocuments:
      command->detail3 = LoadSnapinString(kIdsMainArea);
      return 0;
    case kCmdNewWebLocation:
    case kCmdStreamRecovery:
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

HRESULT ToolCommandDispatcher::Execute(QWidget* parent, ToolCommand command, bool* handled) {
  *handled = false;
  if (command.id == kCmdAbout) {
    *handled = true;
    KsShowAbout(parent, command.computer ? command.computer->GetString() : nullptr);
    return 1;
  }
  if (command.id == kCmdNewVault && parent) {
    *handled = true;
    return NewVaultWizard::Run(parent, command.computer ? *command.computer : CString());
  }
  if (command.id == kCmdUpgradeVaults && parent) {
    *handled = true;
    return UpgradeVaultWizard::Run(parent, command.computer ? *command.computer : CString(),
                                   command.vault ? *command.vault : CString());
  }
  const HRESULT prepared = Prepare(&command, handled);
  if (!*handled || prepared != 0) return prepared;
  // With a window to show it over, a maintenance command asks for its options in its wizard; without one (a caller
  // that has no console) it runs at once with the prepared values.
  if (parent) {
    const HRESULT wizard = MaintenanceWizard::Run(parent, command);
    if (wizard != E_FAIL) return wizard;
  }
  if (AwaitsWizard(command)) {
    *handled = false;
    return 0;
  }
  ToolOperationResult run =
      ReportsProgress(command.id) ? RunWithProgress(parent, &command) : ToolOperations::Run(parent, &command);
  if (!run.handled) {
    // A command of the wizards (new vault, new web location, ...): they come with the wizards.
    *handled = false;
    return 0;
  }
  if (const DWORD code = run.MessageCode())
    ToolMessages::Show(parent, code, run.result, run.error.Get(), command, run.count);
  return run.result;
}

HRESULT ToolCommandDispatcher::ExecuteInConsole(IConsole* console, ToolCommand command, bool* handled) {
  return Execute(ConsoleMainWindow(console), std::move(command), handled);
}
