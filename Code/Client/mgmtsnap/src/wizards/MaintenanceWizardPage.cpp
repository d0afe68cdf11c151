#include "MaintenanceWizardPage.h"

#include "ArchiveFolder.h"
#include "ArchiveLastRun.h"
#include "CKSProgressMMC.h"
#include "CMgmtsnapApp.h"
#include "CancelRequest.h"
#include "DataStoreIni.h"
#include "MgmtsnapResIds.h"
#include "PageUtilities.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"
#include "TaskScheduleDialog.h"
#include "ToolOperations.h"
#include "VaultChoiceText.h"
#include "VaultLocationText.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsArchive.h>
#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsMessages.h>
#include <KsTools/KsToolsRememberedVaults.h>
#include <KsTools/KsToolsSettings.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ksl/Help.h>

#include <Ccl/CcButton.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/ErrorText.h>

#include <Base/LocalMemory.h>
#include <Com/BStr.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Files/Files.h>
#include <Resources/FormatMessage.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFont>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Results that Finish says in its own words, and those words.
constexpr HRESULT kTaskAccountOptionsUnsupported = static_cast<HRESULT>(0x80041314);
constexpr HRESULT kDatabaseOfAnotherFormat = static_cast<HRESULT>(0x8004036C);
constexpr UINT kIdsTaskAccountOptions = 523, kIdsDatabaseOfAnotherFormat = 524;

// The help topics of the wizards that have one.
constexpr LONG kConsistencyHelpTopic = 1046, kStreamRecoveryHelpTopic = 1047, kArchiveHelpTopic = 1048;

// Controls by id: the same id carries the same value on every page.
enum : int {
  kOk = 1,
  kCancel = 2,
  kWarningLabel = 711,
  kDatePicker = 712,
  kTimePicker = 713,
  kRemoveMetadata = 714,
  kRemoveDocumentsOnly = 715,
  kVaultChoice = 717,
  kVaultEdit = 720,
  kDetail1Edit = 721,
  kJobNameEdit = 722,
  kDetail3Edit = 723,
  kTitle = 730,
  kVaultSummary = 731,
  kCaption = 732,
  kDetailSummary = 734,
  kNow = 735,
  kWhenSummary = 736,
  kProgress = 741,
  kBackupDescription = 911,
  kIncremental = 1001,
  kKeepAll = 1002,
  kKeepDays = 1003,
  kDays = 1004,
  kConsistencyCheckOnly = 1116,
  kConsistencyRepair = 1117,
  kOptimizeCache = 1122,
  kFirstAnalysis = 1123,
  kLastAnalysis = 1133,
  kProgressText = 1150,
  kDetail2Summary = 1199,
  kVaultShown = 1200,
  kDetail3Summary = 1201,
  kTriggerText = 1298,
  kSetSchedule = 1222,
  kRenditions = 1351,
  kIncludeConfiguration = 1609,
  kLater = 4117,
  kJobNameLabel = 4118,
  kNoScheduler = 4119,
  kTriggerLabel = 4120,
  kDetail1Summary = 4129,
  kDateSummary = 4131,
  kCheckLocks = 1082,
  kChooseVault = 716,
  kBrowseFolder = 719,
  kSelectLocation = 755,
  kBrowseLogFile = 909,
  kBrowseBackupFile = 912,
  kLocationText = 943,
  kCleanupStatic = 32842,
  // The archive's pages.
  kBrowseVaultFolder = 1033,
  kNewestCount = 1017,
  kFormat = 1019,
  kSkipArchived = 1027,
  kRemoveCompletely = 1034,
  kRemoveContent = 1035,
  kKeepRevisions = 1036,
  kCurrentOnly = 1037,
  kAllOutdated = 1038,
  kAllButNewest = 1039,
  kOlderThan = 1040,
  kCurrentAndOlder = 1041,
  kLastArchived = 1042,
  kLocationsOnly = 1606,
  kFolderProperties = 1607,
  kReferences = 1608,
};

constexpr UINT kIdsTextFormat = 819, kIdsSpreadsheetFormat = 820, kIdsLastArchived = 821,
               kIdsBadArchiveSource = 823, kIdsBadArchiveDestination = 824, kIdsSelectArchiveFolder = 817;
// The most a count of revisions or of days of an archive can be.
constexpr LONG kMostArchiveCount = 32767;
// The revision selector of "the current and all older revisions".
constexpr LONG kEveryRevision = static_cast<LONG>(0x80000000u);

constexpr UINT kIdsRestoreOverExisting = 1105;
constexpr UINT kIdsLockedDocuments = 23105;
constexpr UINT kIdsLockedDocumentsFailed = 23106;
constexpr UINT kMbDefaultSecond = 0x100;  // the second button (No) is the default

// The most days of recovery logs the log program keeps.
constexpr LONG kMostDaysToKeep = 99;
constexpr int kMostChoiceCharacters = 190;
constexpr UINT kIdsNow = 627;

QDateTime FromUtcDate(DATE date) {
  SYSTEMTIME time{};
  VariantTimeToSystemTime(date, &time);
  return QDateTime(QDate(time.wYear, time.wMonth, time.wDay), QTime(time.wHour, time.wMinute, time.wSecond),
                   Qt::UTC);
}

DATE ToUtcDate(const QDateTime& moment) {
  const QDateTime utc = moment.toUTC();
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(utc.date().year());
  time.wMonth = static_cast<WORD>(utc.date().month());
  time.wDay = static_cast<WORD>(utc.date().day());
  time.wHour = static_cast<WORD>(utc.time().hour());
  time.wMinute = static_cast<WORD>(utc.time().minute());
  time.wSecond = static_cast<WORD>(utc.time().second());
  DATE date = 0;
  SystemTimeToVariantTime(&time, &date);
  return date;
}

// The option word is 32 bits wide, its top bit one of the options.
void SetBit(LONG* word, int bit, bool set) {
  const uint32_t mask = 1u << bit;
  const uint32_t value = static_cast<uint32_t>(*word);
  *word = static_cast<LONG>(set ? value | mask : value & ~mask);
}

bool BitSet(LONG word, int bit) { return (static_cast<uint32_t>(word) >> bit) & 1u; }

CString OrEmpty(const OptionalText& text) { return text ? *text : CString(); }

}  // namespace

MaintenanceWizardPage::MaintenanceWizardPage(DialogTemplate dialogTemplate, const MaintenanceWizardPageDef& page,
                                             std::shared_ptr<MaintenanceWizardData> data, bool first, bool last,
                                             double scale)
    : WizardPage(std::move(dialogTemplate), page.dialogId, scale),
      page_(page),
      data_(std::move(data)),
      first_(first),
      last_(last) {}

BOOL MaintenanceWizardPage::OnInitDialog() {
  CcDialog* page = dialog();
  if (QWidget* label = page->item(kWarningLabel)) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  UseTitleFont(kTitle);
  OfferHelp();
  if (auto* format = qobject_cast<QComboBox*>(page->item(kFormat))) {
    for (UINT id : {kIdsTextFormat, kIdsSpreadsheetFormat}) format->addItem(QString::fromUtf16(LoadSnapinString(id).GetString()));
  }
  // The date and time of a moment: pickers in the places the page keeps for them.
  for (int id : {kDatePicker, kTimePicker}) {
    if (!page->item(id)) continue;
    auto* picker = id == kDatePicker ? static_cast<QDateTimeEdit*>(new QDateEdit) : new QTimeEdit;
    if (id == kDatePicker) picker->setCalendarPopup(true);
    page->subclassItem(id, picker);
    QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, page, [this] { CoupleDatePickers(); });
  }
  return TRUE;
}

void MaintenanceWizardPage::OfferHelp() {
  LONG topic = 0;
  switch (data_->command.id) {
    case kCmdStreamRecovery: topic = kStreamRecoveryHelpTopic; break;
    case kCmdConsistency: topic = kConsistencyHelpTopic; break;
    case kCmdArchive: topic = kArchiveHelpTopic; break;
    default: return;
  }
  // The topic on the web while the administrator reads help there, else in the administrator's help file when it is
  // installed; without either the page offers none. A page with help gets its help button from the dialog.
  const KSL::HelpReference help = KSL::GetHelpTopicRef(topic, CMgmtsnapApp::kClientKind);
  if (help.web)
    dialog()->SetHelpTopic(kCcHelpWebAddress, help.text.GetString());
  else if (!KSL::GetHelpFilePath(CMgmtsnapApp::kClientKind).IsEmpty())
    dialog()->SetHelpTopic(nullptr, help.text.GetString());
}

BOOL MaintenanceWizardPage::OnSetActive() {
  // The page's help button (made for a page with help) is left off the welcome and completion pages, whose left
  // side is the wizard's picture, where it would sit hidden; F1 still opens the help there.
  if (HidesHeader() && dialog()->HelpButton()) dialog()->HelpButton()->hide();
  // A one-page form's own OK and Cancel give way to the sheet's Finish and Cancel.
  Show(kOk, false);
  Show(kCancel, false);
  Show(kNoScheduler, false);
  OfferLastArchiving();
  Fill();
  return TRUE;
}

void MaintenanceWizardPage::OfferLastArchiving() {
  ToolCommand& command = data_->command;
  if (command.id != kCmdArchive || !Has(kFormat)) return;
  const CString folder = OrEmpty(command.vault) + CString(u"\n") + OrEmpty(command.detail1);
  if (folder == lastArchivingOf_) return;
  lastArchivingOf_ = folder;
  const std::vector<std::u16string> formats{LoadSnapinString(kIdsTextFormat).GetString(),
                                            LoadSnapinString(kIdsSpreadsheetFormat).GetString()};
  WaitCursor wait;
  data_->archiveDateKnown = ArchiveLastRun::Offer(&command, formats);
}

LONG MaintenanceWizardPage::OnWizardNext() {
  Gather(true);
  return ChooseNextPage(true);
}

LONG MaintenanceWizardPage::OnWizardBack() {
  Gather(true);
  return ChooseNextPage(false);
}

BOOL MaintenanceWizardPage::OnWizardFinish() {
  SetWizardButtons(kWizardDisabledFinish);
  if (Finish()) return TRUE;
  UpdateButtons();
  return FALSE;
}

BOOL MaintenanceWizardPage::OnCommand(WORD id, WORD code, HWND control) {
  // The help button asks for the wizard's topic whatever the page is doing.
  if (id == IDHELP && code == BN_CLICKED) {
    dialog()->ShowHelp(dialog());
    return TRUE;
  }
  // Only the page shown takes its controls' notifications: the others (made with the sheet, and filled only when
  // they are shown) would gather their empty controls over the record.
  if (data_->updating || !dialog()->isVisible()) return TRUE;
  if (code == CBN_SELCHANGE && id == kVaultChoice) {
    auto* combo = qobject_cast<QComboBox*>(dialog()->item(id));
    if (combo && combo->currentIndex() >= 0) combo->setEditText(combo->currentText());
    // A folder belongs to the vault it was chosen in.
    if (Has(kBrowseVaultFolder)) SetText(kDetail1Edit, CString());
  }
  // The last archiving that was read belongs to the folder it was read for.
  if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == EN_CHANGE) &&
      (id == kVaultChoice || id == kDetail1Edit) && data_->command.id == kCmdArchive)
    data_->archiveDateKnown = false;
  if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE || code == EN_CHANGE) {
    UpdateButtons();
    return TRUE;
  }
  if (code != BN_CLICKED) return CcPropertyPage::OnCommand(id, code, control);
  switch (id) {
    case kLater:
      if (Checked(kLater)) ChooseLater();
      UpdateButtons();
      return TRUE;
    case kNow:
    case kKeepAll:
    case kKeepDays:
    case kIncremental:
    case kCurrentOnly:
    case kAllOutdated:
    case kAllButNewest:
    case kOlderThan:
    case kCurrentAndOlder:
      UpdateButtons();
      return TRUE;
    case kBrowseVaultFolder:
      BrowseVaultFolder();
      return TRUE;
    case kCheckLocks:
      CountLockedDocuments();
      return TRUE;
    case kSetSchedule:
      ShowSchedule();
      return TRUE;
    case kChooseVault:
      ChooseVault();
      return TRUE;
    case kBrowseFolder:
      BrowseFolder();
      return TRUE;
    case kBrowseLogFile:
      BrowseFile(kDetail3Edit, true, 515, 517, 516);
      return TRUE;
    case kBrowseBackupFile:
      BrowseFile(kDetail1Edit, false, 760, 761, 762);
      return TRUE;
    case kSelectLocation:
      SelectLocation();
      return TRUE;
    case kConsistencyCheckOnly:
    case kConsistencyRepair:
      Enable(kOptimizeCache, Checked(kConsistencyRepair));
      Enable(kCleanupStatic, Checked(kConsistencyCheckOnly));
      return TRUE;
    default:
      return CcPropertyPage::OnCommand(id, code, control);
  }
}

DWORD MaintenanceWizardPage::Gather(bool final) {
  if (data_->updating || !dialog()) return 0;
  ToolCommand& command = data_->command;
  DWORD bits = 0;
  GatherDate(&bits);
  GatherOptions();
  GatherDayCount(&bits);
  if (Has(kVaultChoice)) {
    VaultChoiceText::Split(TypedText(kVaultChoice), &command.computer, &command.vault);
    bits |= 0x01 | MaintenanceWizardDef::kVault;
    if (final && !OrEmpty(command.vault).IsEmpty())
      KsRememberVaultChoice(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault), nullptr, nullptr);
    // The backup goes to the vault's own backup location; asked once the vault is chosen, not at every keystroke.
    if (final && command.id == kCmdPrepareForBackup && !OrEmpty(command.vault).IsEmpty()) {
      WaitCursor wait;
      BStr location;
      command.detail1.reset();
      if (SUCCEEDED(KsToolsGetBackupLocation(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault),
                                             &location, nullptr)) && !location.Empty())
        command.detail1 = CString(location.View());
    }
  }
  const struct {
    int id;
    OptionalText* field;
    DWORD bit;
  } edits[] = {{kVaultEdit, &command.vault, MaintenanceWizardDef::kVault},
               {kDetail1Edit, &command.detail1, MaintenanceWizardDef::kDetail1},
               {kJobNameEdit, &command.detail2, MaintenanceWizardDef::kJobName},
               {kDetail3Edit, &command.detail3, MaintenanceWizardDef::kDetail3}};
  for (const auto& edit : edits) {
    if (!Has(edit.id)) continue;
    *edit.field = TypedText(edit.id);
    bits |= edit.bit;
  }
  if (Has(kNow)) {
    data_->later = !Checked(kNow);
    UpdateNowLater();
  }
  GatherConsistency();
  GatherArchive();
  DescribeBackup();
  if (Has(kLocationText)) bits |= MaintenanceWizardDef::kDetail1;
  return bits;
}

void MaintenanceWizardPage::DescribeBackup() {
  if (!Has(kBackupDescription)) return;
  const CString path = OrEmpty(data_->command.detail1);
  if (path != data_->describedPath) {
    data_->describedPath = path;
    data_->backupDescription = DataStoreIni::Describe(path);
  }
  SetText(kBackupDescription, data_->backupDescription);
}

void MaintenanceWizardPage::GatherDate(DWORD* bits) {
  auto* date = qobject_cast<QDateTimeEdit*>(Has(kDatePicker) ? dialog()->item(kDatePicker) : nullptr);
  auto* time = qobject_cast<QDateTimeEdit*>(Has(kTimePicker) ? dialog()->item(kTimePicker) : nullptr);
  if (!date || !time) return;
  data_->command.moment = ToUtcDate(QDateTime(date->date(), time->time()));
  *bits |= MaintenanceWizardDef::kDate;
}

void MaintenanceWizardPage::GatherOptions() {
  LONG& options = data_->command.options;
  if (Has(kRemoveMetadata)) options = Checked(kRemoveMetadata) ? 1 : 0;
  if (Has(kIncremental)) SetBit(&options, 0, Checked(kIncremental));
  if (Has(kRenditions)) SetBit(&options, 1, Checked(kRenditions));
  if (Has(kIncludeConfiguration)) SetBit(&options, 1, Checked(kIncludeConfiguration));
}

void MaintenanceWizardPage::GatherDayCount(DWORD* bits) {
  if (Has(kNewestCount)) {
    data_->dayCountEnabled = Checked(kOlderThan);  // the archive's age in days
  } else if (Has(kKeepAll) || Has(kKeepDays)) {
    data_->dayCountEnabled = Checked(kKeepDays);
  }
  if (!Has(kDays)) return;
  Enable(kDays, data_->dayCountEnabled);
  if (!data_->dayCountEnabled) return;
  BOOL translated = FALSE;
  const UINT days = GetDlgItemInt(handle(), kDays, &translated, FALSE);
  data_->dayCount = translated ? static_cast<LONG>(days) : 0;
  *bits |= MaintenanceWizardDef::kDayCount;
}

void MaintenanceWizardPage::GatherConsistency() {
  if (!Has(kConsistencyCheckOnly)) return;
  LONG& options = data_->command.options;
  SetBit(&options, 28, Checked(kConsistencyCheckOnly));
  SetBit(&options, 29, Checked(kConsistencyCheckOnly));
  SetBit(&options, 30, Checked(kOptimizeCache));
  SetBit(&options, 31, Checked(kCleanupStatic));
  for (int id = kFirstAnalysis; id <= kLastAnalysis; ++id) SetBit(&options, id - kFirstAnalysis, Checked(id));
}

void MaintenanceWizardPage::Fill() {
  data_->updating = true;
  FillDate();
  FillOptions();
  FillCaption();
  FillVaultChoice();
  const ToolCommand& command = data_->command;
  SetText(kVaultEdit, OrEmpty(command.vault));
  SetText(kDetail1Edit, OrEmpty(command.detail1));
  SetText(kJobNameEdit, OrEmpty(command.detail2));
  SetText(kDetail3Edit, OrEmpty(command.detail3));
  if (Has(kNow)) {
    const bool later = data_->later && data_->task.Held();
    CheckDlgButton(handle(), kNow, later ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(handle(), kLater, later ? BST_CHECKED : BST_UNCHECKED);
    UpdateNowLater();
  }
  FillSummary();
  FillConsistency();
  FillArchive();
  data_->updating = false;
  DescribeBackup();
  UpdateButtons();
}

void MaintenanceWizardPage::FillDate() {
  if (!Has(kDatePicker) || !Has(kTimePicker)) return;
  const QDateTime now = QDateTime::currentDateTime();
  ShowMoment(data_->command.moment == 0 ? now : FromUtcDate(data_->command.moment).toLocalTime());
}

void MaintenanceWizardPage::ShowMoment(QDateTime moment) {
  auto* date = qobject_cast<QDateTimeEdit*>(dialog()->item(kDatePicker));
  auto* time = qobject_cast<QDateTimeEdit*>(dialog()->item(kTimePicker));
  if (!date || !time) return;
  const QDateTime now = QDateTime::currentDateTime();
  if (moment > now) moment = now;
  const bool updating = data_->updating;
  data_->updating = true;
  date->setMaximumDate(now.date());
  date->setDate(moment.date());
  time->setMaximumTime(moment.date() == now.date() ? now.time() : QTime(23, 59, 59, 999));
  time->setTime(moment.time());
  data_->updating = updating;
}

void MaintenanceWizardPage::FillOptions() {
  const LONG options = data_->command.options;
  if (Has(kRemoveMetadata)) CheckRadioButton(handle(), kRemoveMetadata, kRemoveDocumentsOnly,
                                             options ? kRemoveMetadata : kRemoveDocumentsOnly);
  if (Has(kIncremental)) CheckDlgButton(handle(), kIncremental, (options & 1) ? BST_CHECKED : BST_UNCHECKED);
  if (Has(kRenditions)) CheckDlgButton(handle(), kRenditions, (options & 2) ? BST_CHECKED : BST_UNCHECKED);
  if (Has(kIncludeConfiguration))
    CheckDlgButton(handle(), kIncludeConfiguration, (options & 2) ? BST_CHECKED : BST_UNCHECKED);
  if (Has(kKeepAll)) CheckRadioButton(handle(), kKeepAll, kKeepDays, data_->dayCountEnabled ? kKeepDays : kKeepAll);
  if (Has(kDays)) {
    SetDlgItemInt(handle(), kDays, static_cast<UINT>(data_->dayCount), FALSE);
    Enable(kDays, data_->dayCountEnabled);
  }
}

void MaintenanceWizardPage::FillCaption() {
  if (!Has(kCaption)) return;
  if (data_->captionTemplate.IsEmpty()) {
    data_->captionTemplate = data_->definition->captionTemplateId ? LoadSnapinString(data_->definition->captionTemplateId)
                                                                  : TypedText(kCaption);
  }
  const ToolCommand& command = data_->command;
  BStr computer(KsGetComputerDisplayName(ToolCommand::Arg(command.computer)));
  const CString details[] = {OrEmpty(command.vault), OrEmpty(command.detail1), OrEmpty(command.detail2),
                             OrEmpty(command.detail3), OrEmpty(command.detail4)};
  std::vector<DWORD_PTR> inserts = {reinterpret_cast<DWORD_PTR>(computer.Get() ? computer.Get() : u"")};
  for (const CString& detail : details) inserts.push_back(reinterpret_cast<DWORD_PTR>(detail.GetString()));
  LPWSTR text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                     data_->captionTemplate.GetString(), 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                     reinterpret_cast<va_list*>(inserts.data()));
  SetText(kCaption, length ? CString(text, static_cast<int>(length)) : data_->captionTemplate);
  LocalFree(text);
}

void MaintenanceWizardPage::FillVaultChoice() {
  auto* combo = qobject_cast<QComboBox*>(Has(kVaultChoice) ? dialog()->item(kVaultChoice) : nullptr);
  if (!combo) return;
  combo->clear();
  for (DWORD index = 0;; ++index) {
    BStr shown;
    if (KsGetRememberedVault(index, nullptr, nullptr, nullptr, nullptr, &shown) != S_OK) break;
    combo->addItem(QString::fromUtf16(shown.Get() ? shown.Get() : u"").left(kMostChoiceCharacters));
  }
  combo->setEditText(QString::fromUtf16(VaultChoiceText::Join(data_->command.computer, data_->command.vault).GetString()));
}

void MaintenanceWizardPage::FillSummary() {
  const ToolCommand& command = data_->command;
  SetText(kVaultSummary, VaultChoiceText::Join(command.computer, command.vault));
  if (!OrEmpty(command.detail1).IsEmpty() || !OrEmpty(command.detail2).IsEmpty())
    SetText(kDetailSummary, VaultChoiceText::Join(command.detail1, command.detail2));
  const struct {
    int id;
    const OptionalText& field;
  } shown[] = {{kVaultShown, command.vault},
               {kDetail1Summary, command.detail1},
               {kDetail2Summary, command.detail2},
               {kDetail3Summary, command.detail3}};
  for (const auto& one : shown) {
    if (!OrEmpty(one.field).IsEmpty()) SetText(one.id, *one.field);
  }
  if (Has(kDateSummary)) {
    SetText(kDateSummary, command.moment == 0 ? LoadSnapinString(kIdsNow)
                                              : CString(FromUtcDate(command.moment).toLocalTime().toString(
                                                            QLocale().dateTimeFormat(QLocale::ShortFormat)).toStdU16String()));
  }
  if (Has(kLocationText)) {
    const std::optional<CString> described =
        KsDescribeVaultLocation(OrEmpty(command.detail1), ToolCommand::Arg(command.computer), nullptr, nullptr);
    SetText(kLocationText, described ? *described : CString());
  }
  SetText(kTriggerText, data_->task.TriggerText());
  const bool later = data_->later && data_->task.Held();
  SetText(kWhenSummary, later ? data_->task.TriggerText() : LoadSnapinString(kIdsNow));
}

void MaintenanceWizardPage::FillConsistency() {
  if (!Has(kConsistencyCheckOnly)) return;
  LONG& options = data_->command.options;
  const bool checkOnly = BitSet(options, 28);
  SetBit(&options, 29, checkOnly);
  CheckRadioButton(handle(), kConsistencyCheckOnly, kConsistencyRepair,
                   checkOnly ? kConsistencyCheckOnly : kConsistencyRepair);
  CheckDlgButton(handle(), kCleanupStatic, BitSet(options, 31) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(handle(), kOptimizeCache, BitSet(options, 30) ? BST_CHECKED : BST_UNCHECKED);
  for (int id = kFirstAnalysis; id <= kLastAnalysis; ++id)
    CheckDlgButton(handle(), id, BitSet(options, id - kFirstAnalysis) ? BST_CHECKED : BST_UNCHECKED);
  Enable(kOptimizeCache, !checkOnly);
  Enable(kCleanupStatic, checkOnly);
}

void MaintenanceWizardPage::UpdateButtons() {
  const DWORD bits = Gather(false) & data_->required;
  const ToolCommand& command = data_->command;
  const bool missing = ((bits & MaintenanceWizardDef::kVault) && OrEmpty(command.vault).IsEmpty()) ||
                       ((bits & MaintenanceWizardDef::kDetail1) && OrEmpty(command.detail1).IsEmpty()) ||
                       ((bits & MaintenanceWizardDef::kJobName) && OrEmpty(command.detail2).IsEmpty()) ||
                       ((bits & MaintenanceWizardDef::kDetail3) && OrEmpty(command.detail3).IsEmpty()) ||
                       ((bits & MaintenanceWizardDef::kDate) && command.moment == 0) ||
                       ((bits & MaintenanceWizardDef::kDayCount) && data_->dayCountEnabled &&
                        (data_->dayCount < 1 ||
                         data_->dayCount > (command.id == kCmdArchive ? kMostArchiveCount : kMostDaysToKeep)));
  const DWORD back = first_ ? 0 : kWizardBack;
  SetWizardButtons(back | (last_ ? (missing ? kWizardDisabledFinish : kWizardFinish) : (missing ? 0 : kWizardNext)));
}

void MaintenanceWizardPage::UpdateNowLater() {
  if (!Has(kNow)) return;
  const bool noScheduler = Has(kNoScheduler) && IsWindowVisible(GetDlgItem(handle(), kNoScheduler));
  if (noScheduler) {
    CheckDlgButton(handle(), kNow, BST_CHECKED);
    CheckDlgButton(handle(), kLater, BST_UNCHECKED);
  }
  const bool later = Checked(kLater);
  for (int id : {kJobNameEdit, kJobNameLabel, kTriggerText, kTriggerLabel, kSetSchedule}) {
    Show(id, !noScheduler);
    Enable(id, later);
  }
  if (Checked(kNow)) {
    data_->required &= ~MaintenanceWizardDef::kJobName;
  } else {
    data_->required |= MaintenanceWizardDef::kJobName;
  }
}

void MaintenanceWizardPage::ChooseLater() {
  const MaintenanceTask::Preparation prepared = data_->task.Prepare(data_->command.id, data_->askAccount);
  if (prepared == MaintenanceTask::Preparation::kUnavailable) {
    SetText(kTriggerText, CString());
    Show(kNoScheduler, true);
  } else if (prepared == MaintenanceTask::Preparation::kDeclined) {
    CheckDlgButton(handle(), kLater, BST_UNCHECKED);
    CheckDlgButton(handle(), kNow, BST_CHECKED);
  } else {
    if (OrEmpty(data_->command.detail2).IsEmpty() && TypedText(kJobNameEdit).IsEmpty()) {
      SetText(kJobNameEdit, MaintenanceTask::DefaultJobName(data_->command.id, data_->command.computer,
                                                            data_->command.vault));
    }
    SetText(kTriggerText, data_->task.TriggerText());
  }
  data_->later = Checked(kLater);
  UpdateNowLater();
}

void MaintenanceWizardPage::CoupleDatePickers() {
  if (data_->updating || !(data_->definition->required & MaintenanceWizardDef::kCoupledPickers)) return;
  auto* date = qobject_cast<QDateTimeEdit*>(dialog()->item(kDatePicker));
  auto* time = qobject_cast<QDateTimeEdit*>(dialog()->item(kTimePicker));
  if (!date || !time) return;
  ShowMoment(QDateTime(date->date(), time->time()));
  UpdateButtons();
}

LONG MaintenanceWizardPage::ChooseNextPage(bool forward) {
  if (data_->command.id == kCmdArchive) return ChooseArchivePage(forward);
  if (data_->command.id != kCmdRecoveryLog) return 0;
  // The clean-up of old logs only concerns incremental logs written by a scheduled task.
  const bool cleanup = data_->later && data_->task.Held() && (data_->command.options & 1);
  if (forward && page_.dialogId == 911) return cleanup ? 964 : 910;
  if (!forward && page_.dialogId == 910) return cleanup ? 964 : 911;
  return 0;
}

bool MaintenanceWizardPage::Finish() {
  Gather(true);
  if (data_->command.id == kCmdRestartAfterRestore && !MayRestoreOverExistingVault()) return false;
  const bool done = data_->later && data_->task.Held() ? ScheduleLater() : RunNow();
  if (!done) return false;
  data_->finished = true;
  if (data_->changed) data_->changed();
  return true;
}

bool MaintenanceWizardPage::ScheduleLater() {
  CString saved;
  ComPtr<IErrorInfo> error;
  const HRESULT hr = data_->task.Save(data_->command, data_->dayCountEnabled ? data_->dayCount : 0, &saved, &error);
  if (SUCCEEDED(hr)) return true;
  // Nothing was saved: the work item stays held for another try, and no task of the job name is touched.
  ToolCommand shown = data_->command;
  shown.computer.reset();
  ToolMessages::Show(dialog(), KSTOOLS_E_CANNOTSCHEDULETASK, hr, error.Get(), shown, 0);
  return false;
}

bool MaintenanceWizardPage::RunNow() {
  data_->task.Drop();
  auto* bar = qobject_cast<QProgressBar*>(Has(kProgress) ? dialog()->item(kProgress) : nullptr);
  const bool wasHidden = bar && bar->isHidden();
  if (bar) bar->show();
  // The long operations can be stopped: their steps are shown and Cancel stays usable while they run.
  const LONG id = data_->command.id;
  const bool cancellable = id == kCmdStreamRecovery || id == kCmdConsistency || id == kCmdArchive ||
                           id == kCmdUnlockDocuments || id == kCmdUnlockUserDocuments;
  IKSExtendedProgress* progress =
      bar ? KsCreateProgressMMC(GetDlgItem(handle(), kProgress), cancellable ? GetDlgItem(handle(), kProgressText) : nullptr,
                                cancellable ? &CancelRequest::ConfirmForRecord<MaintenanceWizardData> : nullptr,
                                reinterpret_cast<LONG_PTR>(data_.get()))
          : nullptr;
  ToolCommand command = data_->command;
  // The destination of an archive was proved makeable when it was chosen; it is made now, and removed again when
  // the archiving fails, so that a failed run leaves nothing behind.
  const bool madeDestination = id == kCmdArchive && command.detail3 &&
                               GetFileAttributesW(command.detail3->GetString()) == INVALID_FILE_ATTRIBUTES &&
                               CreateDirectoryW(command.detail3->GetString(), nullptr);
  const ToolOperationResult run = [&] {
    CancelRequest::Running running(data_.get());
    return ToolOperations::Run(dialog(), &command, progress);
  }();
  if (madeDestination && FAILED(run.result)) RemoveDirectoryW(command.detail3->GetString());
  KsReleaseProgressMMC(progress);
  if (bar && wasHidden) bar->hide();
  return ShowOutcome(dialog(), command, run);
}

bool MaintenanceWizardPage::ShowOutcome(QWidget* parent, const ToolCommand& command, ToolOperationResult run) {
  if (run.result == kTaskAccountOptionsUnsupported && !run.error &&
      CcFormatErrorMessage(static_cast<DWORD>(run.result), 0).IsEmpty()) {
    ComPtr<ICreateErrorInfo> made;
    if (SUCCEEDED(CreateErrorInfo(&made))) {
      made->SetDescription(const_cast<LPOLESTR>(LoadSnapinString(kIdsTaskAccountOptions).GetString()));
      run.error = made.As<IErrorInfo>();
    }
  }
  if (run.result == kDatabaseOfAnotherFormat) {
    const CString name = DataStoreIni::Name(OrEmpty(command.detail1));
    SnapinMessageBox::Show(parent, FormatSnapinString(kIdsDatabaseOfAnotherFormat, {name.GetString()}), kMbIconError);
    return false;
  }
  if (const DWORD code = run.MessageCode()) ToolMessages::Show(parent, code, run.result, run.error.Get(), command, run.count);
  return SUCCEEDED(run.result);
}

bool MaintenanceWizardPage::MayRestoreOverExistingVault() {
  const CString name = DataStoreIni::Name(OrEmpty(data_->command.detail1));
  if (name.IsEmpty()) return true;
  BStr section;
  if (KsToolsGetFirstSection(ToolCommand::Arg(data_->command.computer), name, &section, nullptr) != S_OK) return true;
  return SnapinMessageBox::Show(dialog(), FormatSnapinString(kIdsRestoreOverExisting, {name.GetString()}),
                                kMbYesNo | kMbIconQuestion | kMbDefaultSecond) == kIdYes;
}

void MaintenanceWizardPage::CountLockedDocuments() {
  Gather(false);
  const ToolCommand& command = data_->command;
  LONG count = 0;
  ComPtr<IErrorInfo> error;
  HRESULT hr = S_OK;
  {
    WaitCursor wait;
    hr = KsToolsUnlockAllDocuments(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault), nullptr,
                                   ToolCommand::Arg(command.detail2), TRUE, nullptr, &count, &error);
  }
  if (SUCCEEDED(hr)) {
    const std::u16string number = CString(std::to_string(count).c_str()).str();
    SnapinMessageBox::Show(dialog(), FormatSnapinString(kIdsLockedDocuments, {number.c_str(), ToolCommand::Arg(command.vault),
                                                                              ToolCommand::Arg(command.detail2)}),
                           kMbOk);
    return;
  }
  BStr description;
  if (error) error->GetDescription(&description);
  const CString reason = description.Empty() ? CcFormatErrorMessage(static_cast<DWORD>(hr), CC_ERROR_UNKNOWN_TEXT)
                                             : CString(description.View());
  SnapinMessageBox::Show(dialog(), FormatSnapinString(kIdsLockedDocumentsFailed, {ToolCommand::Arg(command.vault),
                                                                                  reason.GetString()}),
                         kMbIconError);
}

void MaintenanceWizardPage::ChooseVault() {
  Gather(false);
  ToolCommand& command = data_->command;
  CString computer = OrEmpty(command.computer);
  CString vault = OrEmpty(command.vault);
  const CString caption = TypedText(kCaption);
  if (!ChooseAndRememberVault(caption.IsEmpty() ? nullptr : caption.GetString(), &computer, &vault)) return;
  command.computer = computer;
  command.vault = vault;
  Fill();
}

void MaintenanceWizardPage::BrowseFolder() {
  KsBrowseFolderIntoEdit(handle(), kBrowseFolder, dialog()->windowTitle().toStdU16String().c_str());
  UpdateButtons();
}

void MaintenanceWizardPage::BrowseFile(int edit, bool save, UINT titleId, UINT filterId, UINT extensionId) {
  ChooseFileInto(edit, TypedText(edit), save, titleId, filterId, extensionId);
  UpdateButtons();
}

void MaintenanceWizardPage::SelectLocation() {
  ToolCommand& command = data_->command;
  BStr location(OrEmpty(command.detail1).GetString());
  BStr shown;
  if (!KsEditVaultAddress(handle(), ToolCommand::Arg(command.computer), location.InOut(), &shown, nullptr, FALSE, FALSE))
    return;
  command.detail1 = CString(location.View());
  // A new location is named after its vault until the administrator names it otherwise.
  if (command.id == kCmdNewWebLocation && OrEmpty(command.vault).IsEmpty()) command.vault = CString(shown.View());
  Fill();
}

bool MaintenanceWizardPage::HasArchiveControls() const {
  return Has(kFormat) || Has(kCurrentOnly) || Has(kRemoveCompletely) || Has(kLocationsOnly);
}

void MaintenanceWizardPage::FillArchive() {
  if (!HasArchiveControls()) return;
  LONG format = 0;
  VARIANT selector;
  VariantInit(&selector);
  BOOLEAN skip = FALSE, completely = FALSE, content = FALSE, locations = FALSE, properties = FALSE, references = FALSE;
  KsToolsDecodeArchiveParameters(static_cast<DWORD>(data_->command.options), &format, &selector, &skip, &completely,
                                 &content, nullptr, &locations, &properties, &references);
  if (auto* combo = qobject_cast<QComboBox*>(Has(kFormat) ? dialog()->item(kFormat) : nullptr))
    combo->setCurrentIndex(format >= 0 && format < combo->count() ? format : 0);
  const bool chosen = selector.vt == VT_I4;
  const LONG value = chosen ? selector.lVal : 0;
  if (Has(kRemoveCompletely)) {
    CheckRadioButton(handle(), kRemoveCompletely, kKeepRevisions,
                     chosen && completely ? kRemoveCompletely : chosen && content ? kRemoveContent : kKeepRevisions);
    // Only revisions chosen by number or age, or all of them, can leave the vault.
    Enable(kRemoveCompletely, chosen);
    Enable(kRemoveContent, chosen);
  }
  const struct {
    int id;
    BOOLEAN on;
  } boxes[] = {{kLocationsOnly, locations}, {kFolderProperties, properties}, {kReferences, references}, {kSkipArchived, skip}};
  for (const auto& box : boxes) {
    if (Has(box.id)) CheckDlgButton(handle(), box.id, box.on ? BST_CHECKED : BST_UNCHECKED);
  }
  if (Has(kCurrentOnly)) {
    const int radio = !chosen                     ? kCurrentOnly
                      : value == 0                ? kAllOutdated
                      : value == kEveryRevision   ? kCurrentAndOlder
                      : value < 0                 ? kAllButNewest
                                                  : kOlderThan;
    CheckRadioButton(handle(), kCurrentOnly, kCurrentAndOlder, radio);
    BOOL read = FALSE;
    GetDlgItemInt(handle(), kNewestCount, &read, FALSE);
    if (radio == kAllButNewest) {
      SetDlgItemInt(handle(), kNewestCount, static_cast<UINT>(-value), FALSE);
    } else if (!read) {
      SetDlgItemInt(handle(), kNewestCount, 1, FALSE);
    }
    if (radio == kOlderThan) SetDlgItemInt(handle(), kDays, static_cast<UINT>(value), FALSE);
    Enable(kNewestCount, radio == kAllButNewest);
    Enable(kDays, radio == kOlderThan);
  }
  // Skipping what an earlier archiving took needs to know when that was.
  Enable(kSkipArchived, chosen && value >= 0 && data_->archiveDateKnown);
  if (Has(kLastArchived)) {
    const DATE moment = data_->command.moment;
    const QString shown = FromUtcDate(moment).toLocalTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
    SetText(kLastArchived, moment != 0 && data_->archiveDateKnown
                               ? FormatSnapinString(kIdsLastArchived, {shown.toStdU16String().c_str()})
                               : CString());
  }
}

void MaintenanceWizardPage::GatherArchive() {
  if (!HasArchiveControls()) return;
  LONG format = 0;
  VARIANT selector;
  VariantInit(&selector);
  BOOLEAN skip = FALSE, completely = FALSE, content = FALSE, fourth = FALSE, locations = FALSE, properties = FALSE,
          references = FALSE;
  KsToolsDecodeArchiveParameters(static_cast<DWORD>(data_->command.options), &format, &selector, &skip, &completely,
                                 &content, &fourth, &locations, &properties, &references);
  if (auto* combo = qobject_cast<QComboBox*>(Has(kFormat) ? dialog()->item(kFormat) : nullptr)) {
    if (combo->currentIndex() >= 0) format = combo->currentIndex();
  }
  if (Has(kSkipArchived)) skip = Checked(kSkipArchived);
  if (Has(kRemoveCompletely)) {
    completely = Checked(kRemoveCompletely);
    content = Checked(kRemoveContent);
  }
  if (Has(kLocationsOnly)) {
    locations = Checked(kLocationsOnly);
    properties = Checked(kFolderProperties);
    references = Checked(kReferences);
  }
  if (Has(kCurrentOnly)) {
    const auto count = [this](int id, LONG fallback) {
      BOOL read = FALSE;
      const UINT typed = GetDlgItemInt(handle(), id, &read, FALSE);
      return std::clamp<LONG>(read ? static_cast<LONG>(std::min<UINT>(typed, kMostArchiveCount)) : fallback, 1,
                              kMostArchiveCount);
    };
    if (Checked(kCurrentOnly)) {
      selector.vt = VT_NULL;
    } else if (Checked(kAllOutdated) || Checked(kCurrentAndOlder) || Checked(kAllButNewest) || Checked(kOlderThan)) {
      selector.vt = VT_I4;
      selector.lVal = Checked(kAllOutdated)       ? 0
                      : Checked(kCurrentAndOlder) ? kEveryRevision
                      : Checked(kAllButNewest)    ? -count(kNewestCount, 1)
                                                  : std::clamp<LONG>(data_->dayCount, 1, kMostArchiveCount);
    }
    Enable(kNewestCount, Checked(kAllButNewest));
    Enable(kDays, Checked(kOlderThan));
  }
  const bool chosen = selector.vt == VT_I4;
  Enable(kSkipArchived, chosen && selector.lVal >= 0 && data_->archiveDateKnown);
  data_->command.options = static_cast<LONG>(KsToolsEncodeArchiveParameters(
      format, selector, skip, completely, content, fourth, locations, properties, references));
}

LONG MaintenanceWizardPage::ChooseArchivePage(bool forward) {
  const ToolCommand& command = data_->command;
  const WORD page = page_.dialogId;
  if (forward && page == 968) {
    HRESULT hr = S_OK;
    {
      WaitCursor wait;
      hr = ArchiveFolder::Validate(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault),
                                   ToolCommand::Arg(command.detail1));
    }
    if (FAILED(hr)) {
      SnapinMessageBox::Show(dialog(), LoadSnapinString(kIdsBadArchiveSource), kMbIconError);
      return -1;
    }
  }
  if (forward && page == 969 && !ArchiveFolder::CanWriteTo(ToolCommand::Arg(command.detail3))) {
    SnapinMessageBox::Show(dialog(), LoadSnapinString(kIdsBadArchiveDestination), kMbIconError);
    return -1;
  }
  // A vault without history has one revision of each document: which revisions, and whether they stay, is not asked.
  if ((forward && page == 969) || (!forward && page == 970)) {
    LONG history = 1, supported = 0;
    WaitCursor wait;
    if (SUCCEEDED(KsToolsGetMaintainHistory(ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault), nullptr,
                                            &history, &supported, nullptr)) &&
        history == 0)
      return forward ? 970 : 969;
  }
  return 0;
}

void MaintenanceWizardPage::BrowseVaultFolder() {
  Gather(false);
  const ToolCommand& command = data_->command;
  BStr path;
  if (KsBrowseVaultFolder(handle(), ToolCommand::Arg(command.computer), ToolCommand::Arg(command.vault), nullptr, 0,
                          LoadSnapinString(kIdsSelectArchiveFolder).GetString(), &path))
    SetText(kDetail1Edit, CString(path.View()));
  UpdateButtons();
}

void MaintenanceWizardPage::ShowSchedule() {
  ITask* task = data_->task.Get();
  ComPtr<ITaskTrigger> trigger;
  if (!task || FAILED(task->GetTrigger(0, &trigger))) return;
  const QString caption = data_->definition->captionId
                              ? QString::fromUtf16(LoadSnapinString(data_->definition->captionId).GetString())
                              : dialog()->window()->windowTitle();
  TaskScheduleDialog schedule(dialog(), caption, trigger.Get());
  if (schedule.DoModal() == IDOK) SetText(kTriggerText, data_->task.TriggerText());
}
