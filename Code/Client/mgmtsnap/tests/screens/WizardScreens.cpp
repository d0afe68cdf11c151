// The wizards' pages as an administrator meets them: every page of each maintenance wizard with the values of a
// vault "Projects", the New Vault wizard's pages for each engine the server can be asked for, and the Upgrade
// Vault wizard's.
#include "ScreenContext.h"
#include "ScreenRegistry.h"

#include "MaintenanceWizard.h"
#include "MgmtsnapResIds.h"
#include "NewVaultWizard.h"
#include "TaskScheduleDialog.h"
#include "UpgradeVaultWizard.h"

#include <KsTools/KsToolsArchive.h>

#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>

#include <Base/CString.h>
#include <Com/OleAuto.h>

namespace {

ToolCommand Command(LONG id, const char16_t* detail1 = nullptr, const char16_t* detail2 = nullptr,
                    const char16_t* detail3 = nullptr, LONG options = 0) {
  ToolCommand command;
  command.id = id;
  command.vault = CString(u"Projects");
  if (detail1) command.detail1 = CString(detail1);
  if (detail2) command.detail2 = CString(detail2);
  if (detail3) command.detail3 = CString(detail3);
  command.options = options;
  return command;
}

// A weekly trigger held in memory, for the schedule dialog's picture (the scheduler's own needs its service).
class WeeklyTrigger final : public ITaskTrigger {
 public:
  WeeklyTrigger() {
    trigger_.cbTriggerSize = sizeof trigger_;
    trigger_.wBeginYear = 2026;
    trigger_.wBeginMonth = 3;
    trigger_.wBeginDay = 2;
    trigger_.wStartHour = 22;
    trigger_.wStartMinute = 30;
    trigger_.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
    trigger_.Type.Weekly.WeeksInterval = 1;
    trigger_.Type.Weekly.rgfDaysOfTheWeek = TASK_MONDAY | TASK_THURSDAY;
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_ITaskTrigger ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetTrigger(const TASK_TRIGGER* trigger) override {
    trigger_ = *trigger;
    return S_OK;
  }
  HRESULT GetTrigger(TASK_TRIGGER* trigger) override {
    *trigger = trigger_;
    return S_OK;
  }
  HRESULT GetTriggerString(LPWSTR*) override { return E_NOTIMPL; }

 private:
  TASK_TRIGGER trigger_{};
};

// The revision choice "all outdated revisions but the newest count".
VARIANT KeepNewest(LONG count) {
  VARIANT selector;
  VariantInit(&selector);
  selector.vt = VT_I4;
  selector.lVal = -count;
  return selector;
}

}  // namespace

MGMTSNAP_SCREENS(Wizards) {
  const struct {
    const char* name;
    ToolCommand command;
  } wizards[] = {
      {"prepare-for-backup", Command(kCmdPrepareForBackup, u"D:\\Backups\\Projects", nullptr, nullptr, 2)},
      {"restart-after-restore", Command(kCmdRestartAfterRestore, u"D:\\Backups\\Projects\\DataStore.ini")},
      {"recovery-log", Command(kCmdRecoveryLog, nullptr, nullptr, u"D:\\Logs\\Projects.log", 1)},
      {"stream-recovery", Command(kCmdStreamRecovery, nullptr, nullptr, u"D:\\Recovered\\Projects")},
      {"consistency", Command(kCmdConsistency, nullptr, nullptr, nullptr, 0x4000FFF9)},
      {"remove-history", Command(kCmdRemoveHistory, u"Projects", u"Engineering", u"Main Area", 1)},
      {"new-web-location", Command(kCmdNewWebLocation, u"D-Projects,P-Drawings")},
      {"archive", Command(kCmdArchive, u"\\Projects\\Drawings", nullptr, u"D:\\Archives\\Projects",
                          static_cast<LONG>(KsToolsEncodeArchiveParameters(0, KeepNewest(3), FALSE, FALSE, TRUE,
                                                                           FALSE, FALSE, TRUE, FALSE)))},
      {"unlock-documents", Command(kCmdUnlockDocuments)},
      {"unlock-user-documents", Command(kCmdUnlockUserDocuments, nullptr, u"jsmith")},
  };
  bool ok = true;
  for (const auto& wizard : wizards) {
    std::shared_ptr<MaintenanceWizardData> data = MaintenanceWizard::MakeData(wizard.command);
    std::unique_ptr<CcPropertySheet> sheet = data ? MaintenanceWizard::MakeSheet(nullptr, data) : nullptr;
    ok = sheet && screens.SaveSheetPages(*sheet, QStringLiteral("wizard-") + QString::fromLatin1(wizard.name)) && ok;
  }

  WeeklyTrigger weekly;
  TaskScheduleDialog schedule(nullptr, QStringLiteral("Create Recovery Log Wizard"), &weekly);
  schedule.show();
  ok = screens.SaveShown(&schedule, QStringLiteral("wizard-task-schedule")) && ok;
  schedule.hide();

  if (!screens.StartVaultServer()) return false;
  for (const LONG engine : {64, 128, 256}) {
    std::shared_ptr<NewVaultWizardData> data = NewVaultWizard::MakeData(CString());
    data->name = CString(u"Projects");
    data->engine = engine;
    if (engine == 128) {
      data->serverComputer = CString(u"DBSRV02");
      data->dataPath = CString(u"E:\\SQLData\\Projects");
      data->useTemplate = true;
      data->templatePath = CString(u"D:\\Templates\\Engineering.vet");
    }
    std::unique_ptr<CcPropertySheet> sheet = NewVaultWizard::MakeSheet(nullptr, data);
    ok = sheet && screens.SaveSheetPages(*sheet, QStringLiteral("new-vault-") + QString::number(engine)) && ok;
  }
  std::shared_ptr<UpgradeVaultWizardData> upgrade = UpgradeVaultWizard::MakeData(CString(), CString(u"Main"));
  std::unique_ptr<CcPropertySheet> upgradeSheet = UpgradeVaultWizard::MakeSheet(nullptr, upgrade);
  ok = upgradeSheet && screens.SaveSheetPages(*upgradeSheet, QStringLiteral("upgrade-vaults")) && ok;
  return ok;
}
