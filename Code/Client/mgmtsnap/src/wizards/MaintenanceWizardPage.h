// A page of the maintenance wizard. All pages of all commands share this code: it recognises the controls a page
// has by their ids and keeps every value in the run's record, so the same control means the same value on any
// page. Filling shows the record, gathering reads the controls back (only the fields the page has controls for),
// and the wizard's buttons stay disabled while a field the command requires is missing.
#pragma once

#include "IKSExtendedProgress.h"
#include "MaintenanceWizardData.h"
#include "ToolOperations.h"
#include "WizardPage.h"

#include <QDateTime>

#include <memory>

class MaintenanceWizardPage : public WizardPage {
 public:
  MaintenanceWizardPage(DialogTemplate dialogTemplate, const MaintenanceWizardPageDef& page,
                        std::shared_ptr<MaintenanceWizardData> data, bool first, bool last, double scale = 1.0);

  // Says over parent how the operation run for command ended; false when it failed. A database of another
  // engine's format is said as such (with the data store the restored DataStore.ini in detail 1 names), and the
  // task scheduler's refusal of an account and run-time combination in words when the system has none for it.
  static bool ShowOutcome(QWidget* parent, const ToolCommand& command, ToolOperationResult run);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

 protected:
  BOOL OnSetActive() override;
  LONG OnWizardNext() override;
  LONG OnWizardBack() override;
  BOOL OnWizardFinish() override;

 private:
  // The stream recovery, consistency and archive wizards' pages give their wizard's help topic to the help button
  // and F1.
  void OfferHelp();
  // Reads the page's controls into the record; the required-mask bits of the fields the page carries. final:
  // the page is being left (choices are remembered then).
  DWORD Gather(bool final);
  void GatherDate(DWORD* bits);
  void GatherOptions();
  void GatherDayCount(DWORD* bits);
  void GatherConsistency();
  // The archive's choices as one option word: its format, which revisions, what stays in the vault and what the
  // archive holds.
  void GatherArchive();
  void FillArchive();
  bool HasArchiveControls() const;
  // On the archive's format page: the folder's last archiving, read once for each folder the page is shown for.
  void OfferLastArchiving();
  // The prepared backup that detail 1 names, described once for each path.
  void DescribeBackup();
  void Fill();
  void FillDate();
  void FillOptions();
  void FillCaption();
  void FillVaultChoice();
  void FillSummary();
  void FillConsistency();
  void UpdateButtons();
  // The job name, trigger text and "Set Schedule" controls follow the now-or-later choice.
  void UpdateNowLater();
  void ChooseLater();
  // The held task's schedule, changed in its own dialog; the trigger text follows.
  void ShowSchedule();
  // The date and time pickers show one moment, never later than the present.
  void CoupleDatePickers();
  void ShowMoment(QDateTime moment);
  // The page to go to instead of the neighbour: its dialog id, 0 for the neighbour, -1 to stay (the page's
  // values were refused, with a message).
  LONG ChooseNextPage(bool forward);
  LONG ChooseArchivePage(bool forward);
  void BrowseVaultFolder();
  bool Finish();
  // Restoring a backup whose vault exists on the server needs the administrator's yes.
  bool MayRestoreOverExistingVault();
  // The pickers beside the page's fields: a vault of the remembered ones or another computer's, a folder, a file
  // and a vault location.
  void ChooseVault();
  void BrowseFolder();
  void BrowseFile(int edit, bool save, UINT titleId, UINT filterId, UINT extensionId);
  void SelectLocation();
  // How many documents the user of the form has locked in the vault, told in a message.
  void CountLockedDocuments();
  bool RunNow();
  bool ScheduleLater();

  MaintenanceWizardPageDef page_;
  std::shared_ptr<MaintenanceWizardData> data_;
  bool first_;
  bool last_;
  CString lastArchivingOf_;  // the vault and folder whose last archiving the page read
};
