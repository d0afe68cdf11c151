#include "NewVaultWizardPage.h"

#include "CKSProgressMMC.h"
#include "CancelRequest.h"
#include "NewVaultEngines.h"
#include "NewVaultWizard.h"
#include "PageUtilities.h"
#include "SnapinMessageFilter.h"
#include "SnapinStrings.h"
#include "VaultChoiceText.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsRememberedVaults.h>
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

#include <string>

namespace {

enum : int {
  kName = 860,
  kBrowseTemplate = 991,
  kTemplatePath = 992,
  kTemplateLabel = 993,
  kNoTemplate = 994,
  kWithTemplate = 995,
  kEngine = 861,
  kEmpty = 862,
  kImport = 863,
  kSource = 864,
  kCopyStreams = 865,
  kUseStreams = 866,
  kHistory = 868,
  kDatabasePath = 872,
  kStreamPath = 874,
  kServerComputer = 884,
  kServerDatabasePath = 890,
  kServerStreamPath = 893,
  kIndexPath = 894,
  kLogPath = 899,
  kDesktop = 902,
  kTypical = 903,
  kHighPerformance = 904,
  kSummary = 908,
  kMaximumLogSize = 934,
  kSnapshotInterval = 948,
  kQuarrycache = 976,
  kRelativeCache = 981,
  kMaximumCache = 879,
  kInstance = 983,
  kLocalFiles = 1134,
  kDatabaseExists = 1143,
  kTitle = 730,
  kWorkAreas = 1139,
  kBrowseSource = 716,
  kBrowseDatabase = 875,
  kBrowseStreams = 876,
  kBrowseServer = 886,
  kBrowseServerDatabase = 891,
  kBrowseServerStreams = 895,
  kBrowseIndex = 896,
  kBrowseLocalFiles = 897,
  kBrowseLog = 900,
  kProgress = 741,
  kClosingText = 32826,
};

// Each folder picker with the path it fills.
const struct {
  int button, edit;
} kFolderPickers[] = {{kBrowseDatabase, kDatabasePath},         {kBrowseStreams, kStreamPath},
                      {kBrowseServerDatabase, kServerDatabasePath}, {kBrowseServerStreams, kServerStreamPath},
                      {kBrowseIndex, kIndexPath},               {kBrowseLocalFiles, kLocalFiles},
                      {kBrowseLog, kLogPath}};

constexpr UINT kIdsCaption = 714;

constexpr UINT kIdsTemplate = 793, kIdsTemplateTitle = 790, kIdsTemplateFilter = 792, kIdsTemplateExtension = 791;
constexpr UINT kIdsVaultName = 729, kIdsEngine = 733, kIdsImportFrom = 728, kIdsHistoryKept = 731,
               kIdsHistoryNotKept = 732, kIdsStreamsPath = 734, kIdsDatabasePath = 736, kIdsLocalPath = 837,
               kIdsIndexPath = 738, kIdsLogPath = 739, kIdsDatabaseExists = 841, kIdsDatabaseMissing = 842;

bool IsValidFileName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 32 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) return false;
  }
  return true;
}

}  // namespace

NewVaultWizardPage::NewVaultWizardPage(DialogTemplate dialogTemplate, LONG pageId, LONG engines,
                                       std::shared_ptr<NewVaultWizardData> data, bool first, bool last)
    : WizardPage(std::move(dialogTemplate), pageId), engines_(engines), data_(std::move(data)), first_(first),
      last_(last) {}

BOOL NewVaultWizardPage::OnInitDialog() {
  UseTitleFont(kTitle);
  if (auto* combo = qobject_cast<QComboBox*>(Has(kEngine) ? dialog()->item(kEngine) : nullptr)) {
    for (const NewVaultEngines::Engine* engine : NewVaultEngines::Offered(data_->offered))
      combo->addItem(QString::fromUtf16(LoadSnapinString(engine->nameId).GetString()), static_cast<int>(engine->bit));
  }
  if (auto* list = qobject_cast<QTreeWidget*>(Has(kSummary) ? dialog()->item(kSummary) : nullptr)) {
    list->setColumnCount(2);
    list->setHeaderHidden(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both columns as wide as their longest text: a long path is scrolled to, never cut.
    list->header()->setStretchLastSection(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  return TRUE;
}

BOOL NewVaultWizardPage::OnSetActive() {
  const NewVaultEngines::Engine* engine = NewVaultEngines::Find(data_->engine);
  if (engine && !(engine->family & engines_)) return FALSE;
  // An imported vault brings its own configuration: no template is asked for, and one chosen before is dropped.
  if (Has(kWithTemplate) && data_->import) {
    data_->useTemplate = false;
    return FALSE;
  }
  Fill();
  return TRUE;
}

LONG NewVaultWizardPage::OnWizardNext() { return Gather(true) ? 0 : -1; }

// While the vault is made the wizard offers neither Back nor Finish again (the sheet keeps answering during an
// import, and a second Finish would start a second creation); a failure gives them back to try again.
BOOL NewVaultWizardPage::OnWizardFinish() {
  if (!Gather(true)) return FALSE;
  SetWizardButtons(kWizardDisabledFinish);
  if (SUCCEEDED(CreateWithProgress())) return TRUE;
  UpdateButtons();
  return FALSE;
}

HRESULT NewVaultWizardPage::CreateWithProgress() {
  Show(kClosingText, false);
  Show(kProgress, true);
  IKSExtendedProgress* progress =
      KsCreateProgressMMC(GetDlgItem(handle(), kProgress), nullptr, &CancelRequest::ConfirmForRecord<NewVaultWizardData>,
                          reinterpret_cast<LONG_PTR>(data_.get()));
  HRESULT hr = S_OK;
  {
    // An import runs long on the server: the sheet keeps answering (its Cancel too) meanwhile.
    MessageFilterScope filter(data_->import);
    CancelRequest::Running running(data_.get());
    hr = NewVaultWizard::Create(dialog(), data_.get(), progress);
  }
  KsReleaseProgressMMC(progress);
  Show(kProgress, false);
  Show(kClosingText, true);
  return hr;
}

BOOL NewVaultWizardPage::OnCommand(WORD id, WORD code, HWND control) {
  // Only the page shown takes its controls' notifications: the others (made with the sheet, and filled only when
  // they are shown) would gather their empty controls over the record.
  if (data_->updating || !dialog()->isVisible()) return TRUE;
  if (id == kDesktop || id == kTypical || id == kHighPerformance) ApplyScenario();
  if (id == kServerDatabasePath && code == EN_CHANGE) ApplyScenario();
  if (id == kEmpty || id == kImport) EnableImportChoices(Checked(kImport));
  if (code == BN_CLICKED) {
    if (id == kBrowseTemplate) BrowseTemplate();
    if (id == kBrowseSource) ChooseSource();
    if (id == kBrowseServer) BrowseComputer();
    for (const auto& picker : kFolderPickers)
      if (id == picker.button) BrowseFolder(id);
  }
  if (id == kNoTemplate || id == kWithTemplate) {
    for (int one : {kTemplateLabel, kTemplatePath, kBrowseTemplate}) Enable(one, Checked(kWithTemplate));
  }
  if (id == kQuarrycache) {
    for (int one : {kRelativeCache, kMaximumCache}) Enable(one, !Checked(kQuarrycache));
  }
  UpdateButtons();
  return CcPropertyPage::OnCommand(id, code, control);
}

CString NewVaultWizardPage::ShownPath(const CString& path, const char16_t* setting) const {
  return path.IsEmpty() ? NewVaultWizard::TemplateText(*data_, setting) : path;
}

CString NewVaultWizardPage::PathOrDefault(int id, const char16_t* setting) const {
  const CString text = Text(id);
  return text == NewVaultWizard::TemplateText(*data_, setting) ? CString() : text;
}

void NewVaultWizardPage::Fill() {
  data_->updating = true;
  const NewVaultWizardData& data = *data_;
  SetText(kName, data.name);
  if (auto* combo = qobject_cast<QComboBox*>(Has(kEngine) ? dialog()->item(kEngine) : nullptr))
    combo->setCurrentIndex(combo->findData(static_cast<int>(data.engine)));
  CheckDlgButton(handle(), kHistory, data.maintainHistory ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(handle(), kWorkAreas, data.workAreasDisabled ? BST_UNCHECKED : BST_CHECKED);
  if (Has(kEmpty)) CheckRadioButton(handle(), kEmpty, kImport, data.import ? kImport : kEmpty);
  if (Has(kCopyStreams)) CheckRadioButton(handle(), kCopyStreams, kUseStreams, data.useExistingStreams ? kUseStreams : kCopyStreams);
  EnableImportChoices(data.import);
  if (auto* combo = qobject_cast<QComboBox*>(Has(kSource) ? dialog()->item(kSource) : nullptr)) {
    combo->clear();
    for (DWORD index = 0;; ++index) {
      BStr shown;
      if (KsGetRememberedVault(index, nullptr, nullptr, nullptr, nullptr, &shown) != S_OK) break;
      combo->addItem(QString::fromUtf16(shown.Get() ? shown.Get() : u""));
    }
    combo->setEditText(QString::fromUtf16(
        VaultChoiceText::Join(data.sourceComputer, data.sourceVault).GetString()));
  }
  if (Has(kNoTemplate)) CheckRadioButton(handle(), kNoTemplate, kWithTemplate, data.useTemplate ? kWithTemplate : kNoTemplate);
  SetText(kTemplatePath, data.templatePath);
  for (int one : {kTemplateLabel, kTemplatePath, kBrowseTemplate}) Enable(one, data.useTemplate);
  SetText(kDatabasePath, ShownPath(data.dataPath, u"DataPath"));
  SetText(kServerDatabasePath, ShownPath(data.dataPath, u"DataPath"));
  SetText(kStreamPath, ShownPath(data.streamPath, u"RootPath"));
  SetText(kServerStreamPath, ShownPath(data.streamPath, u"RootPath"));
  SetText(kLocalFiles, ShownPath(data.localDataPath, u"LocalDataPath"));
  SetText(kServerComputer, data.serverComputer.IsEmpty() ? ShownPath(data.serverComputer, u"Servername") : data.serverComputer);
  SetText(kIndexPath, data.indexPath);
  SetText(kLogPath, data.logPath);
  if (Has(kDesktop)) CheckRadioButton(handle(), kDesktop, kHighPerformance, kDesktop + data.scenario);
  CheckDlgButton(handle(), kDatabaseExists, data.databaseExists ? BST_CHECKED : BST_UNCHECKED);
  if (Has(kRelativeCache)) SetDlgItemInt(handle(), kRelativeCache, static_cast<UINT>(data.relativeCacheSize), FALSE);
  if (Has(kMaximumCache)) SetDlgItemInt(handle(), kMaximumCache, static_cast<UINT>(data.maximumCacheSize), FALSE);
  if (Has(kMaximumLogSize)) SetDlgItemInt(handle(), kMaximumLogSize, static_cast<UINT>(data.maximumLogSize), FALSE);
  if (Has(kSnapshotInterval)) SetDlgItemInt(handle(), kSnapshotInterval, static_cast<UINT>(data.snapshotInterval), FALSE);
  CheckDlgButton(handle(), kQuarrycache, data.quarrycache && data.quarrycacheSupported ? BST_CHECKED : BST_UNCHECKED);
  Enable(kQuarrycache, data.quarrycacheSupported);
  for (int one : {kRelativeCache, kMaximumCache}) Enable(one, !Checked(kQuarrycache));
  ApplyScenario();
  EnablePickers();
  FillSummary();
  Show(kProgress, false);
  data_->updating = false;
  UpdateButtons();
}

void NewVaultWizardPage::ApplyScenario() {
  if (!Has(kDesktop)) return;
  const int scenario = Checked(kHighPerformance) ? 2 : Checked(kTypical) ? 1 : 0;
  // The paths a scenario keeps with the database follow it and cannot be typed.
  const CString database = Text(kServerDatabasePath);
  if (scenario < 2) SetText(kIndexPath, database);
  if (scenario < 1) SetText(kLogPath, database);
  Enable(kIndexPath, scenario == 2);
  Enable(kLogPath, scenario >= 1);
  EnablePickers();
}

void NewVaultWizardPage::EnablePickers() {
  const bool here = data_->computer.IsEmpty() || KsIsSameComputer(data_->computer.GetString(), nullptr);
  for (const auto& picker : kFolderPickers)
    Enable(picker.button, here && Has(picker.edit) && IsWindowEnabled(GetDlgItem(handle(), picker.edit)));
}

void NewVaultWizardPage::EnableImportChoices(bool import) {
  for (int one : {kSource, kBrowseSource, kCopyStreams, kUseStreams}) Enable(one, import);
  for (int one : {kHistory, kWorkAreas}) Enable(one, !import);
}

void NewVaultWizardPage::FillSummary() {
  auto* list = qobject_cast<QTreeWidget*>(Has(kSummary) ? dialog()->item(kSummary) : nullptr);
  if (!list) return;
  list->clear();
  const NewVaultWizardData& data = *data_;
  auto row = [list](UINT label, const CString& value) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromUtf16(LoadSnapinString(label).GetString()),
                                                 QString::fromUtf16(value.GetString())});
    // The whole value also where the list is narrower than it.
    item->setToolTip(1, item->text(1));
    list->addTopLevelItem(item);
  };
  const NewVaultEngines::Engine* engine = NewVaultEngines::Find(data.engine);
  row(kIdsVaultName, data.name);
  row(kIdsEngine, engine ? LoadSnapinString(engine->nameId) : CString());
  if (data.import) {
    BStr display(KsGetComputerDisplayName(data.sourceComputer.IsEmpty() ? nullptr : data.sourceComputer.GetString()));
    row(kIdsImportFrom, FormatSnapinString(730, {display.Get(), data.sourceVault.GetString()}));
  } else {
    row(data.maintainHistory ? kIdsHistoryKept : kIdsHistoryNotKept, CString());
  }
  if (data.useTemplate) row(kIdsTemplate, data.templatePath);
  row(kIdsStreamsPath, ShownPath(data.streamPath, u"RootPath"));
  row(kIdsDatabasePath, ShownPath(data.dataPath, u"DataPath"));
  if (engine && engine->family == NewVaultEngines::kDatabaseServer) {
    row(kIdsLocalPath, ShownPath(data.localDataPath, u"LocalDataPath"));
    row(data.databaseExists ? kIdsDatabaseExists : kIdsDatabaseMissing, CString());
    row(kIdsIndexPath, data.scenario == 2 ? data.indexPath : ShownPath(data.dataPath, u"DataPath"));
    row(kIdsLogPath, data.scenario == 0 ? ShownPath(data.dataPath, u"DataPath") : data.logPath);
  }
  list->resizeColumnToContents(0);
  list->resizeColumnToContents(1);
}

bool NewVaultWizardPage::Fail(int id, bool focus) {
  if (focus && Has(id)) dialog()->item(id)->setFocus();
  return false;
}

bool NewVaultWizardPage::Gather(bool focus) {
  if (data_->updating || !dialog()) return true;
  NewVaultWizardData& data = *data_;
  if (Has(kName)) {
    data.name = Text(kName);
    if (!IsValidFileName(data.name.str())) return Fail(kName, focus);
  }
  if (auto* combo = qobject_cast<QComboBox*>(Has(kEngine) ? dialog()->item(kEngine) : nullptr)) {
    if (combo->currentIndex() < 0 || !NewVaultEngines::Find(combo->currentData().toInt())) return Fail(kEngine, focus);
    data.engine = combo->currentData().toInt();
  }
  if (Has(kEmpty)) {
    data.maintainHistory = Checked(kHistory);
    data.workAreasDisabled = !Checked(kWorkAreas);
    data.import = Checked(kImport);
    data.useExistingStreams = Checked(kUseStreams);
    OptionalText computer, vault;
    VaultChoiceText::Split(Text(kSource), &computer, &vault);
    data.sourceComputer = computer ? *computer : CString();
    data.sourceVault = vault ? *vault : CString();
    if (data.import && data.sourceVault.IsEmpty()) return Fail(kSource, focus);
  }
  if (Has(kWithTemplate)) {
    data.useTemplate = Checked(kWithTemplate);
    data.templatePath = Text(kTemplatePath);
    if (data.useTemplate && data.templatePath.IsEmpty()) return Fail(kTemplatePath, focus);
  }
  // An engine this system cannot build: its page says so and goes no further.
  if (Has(kInstance)) return Fail(kInstance, focus);
  for (int id : {kStreamPath, kServerStreamPath}) {
    if (!Has(id)) continue;
    if (Text(id).IsEmpty()) return Fail(id, focus);
    data.streamPath = PathOrDefault(id, u"RootPath");
  }
  for (int id : {kDatabasePath, kServerDatabasePath}) {
    if (!Has(id)) continue;
    if (Text(id).IsEmpty()) return Fail(id, focus);
    data.dataPath = PathOrDefault(id, u"DataPath");
  }
  if (Has(kServerComputer)) {
    const CString server = Text(kServerComputer);
    // The vault server's own computer, named, is the same as none.
    data.serverComputer = (server.Find(u'\\') < 0 && KsIsSameComputer(server, data.computer)) ? CString() : server;
  }
  if (Has(kLocalFiles)) {
    if (Text(kLocalFiles).IsEmpty()) return Fail(kLocalFiles, focus);
    data.localDataPath = PathOrDefault(kLocalFiles, u"LocalDataPath");
  }
  if (Has(kDesktop)) {
    data.scenario = Checked(kHighPerformance) ? 2 : Checked(kTypical) ? 1 : 0;
    data.databaseExists = Checked(kDatabaseExists);
    data.indexPath = Text(kIndexPath);
    data.logPath = Text(kLogPath);
    if (data.scenario == 2 && data.indexPath.IsEmpty()) return Fail(kIndexPath, focus);
    if (data.scenario >= 1 && data.logPath.IsEmpty()) return Fail(kLogPath, focus);
  }
  const struct {
    int id;
    LONG* field;
    LONG least, most;
  } numbers[] = {{kRelativeCache, &data.relativeCacheSize, 15, 100},
                 {kMaximumCache, &data.maximumCacheSize, 0, 2147483640},
                 {kMaximumLogSize, &data.maximumLogSize, 0, 2147483647},
                 {kSnapshotInterval, &data.snapshotInterval, 0, 1440}};
  for (const auto& number : numbers) {
    if (!Has(number.id)) continue;
    BOOL read = FALSE;
    const UINT value = GetDlgItemInt(handle(), number.id, &read, FALSE);
    if (!read || value < static_cast<UINT>(number.least) || value > static_cast<UINT>(number.most))
      return Fail(number.id, focus);
    *number.field = static_cast<LONG>(value);
  }
  if (Has(kQuarrycache)) data.quarrycache = Checked(kQuarrycache);
  return true;
}

void NewVaultWizardPage::UpdateButtons() {
  const bool valid = Gather(false);
  const DWORD back = first_ ? 0 : kWizardBack;
  SetWizardButtons(back | (last_ ? (valid ? kWizardFinish : kWizardDisabledFinish) : (valid ? kWizardNext : 0)));
}

void NewVaultWizardPage::BrowseTemplate() {
  ChooseFileInto(kTemplatePath, Text(kTemplatePath), false, kIdsTemplateTitle, kIdsTemplateFilter,
                 kIdsTemplateExtension);
  UpdateButtons();
}

void NewVaultWizardPage::BrowseFolder(int button) {
  KsBrowseFolderIntoEdit(handle(), button, LoadSnapinString(kIdsCaption).GetString());
  UpdateButtons();
}

void NewVaultWizardPage::BrowseComputer() {
  KsBrowseComputerIntoEdit(handle(), kBrowseServer, LoadSnapinString(kIdsCaption).GetString());
  UpdateButtons();
}

void NewVaultWizardPage::ChooseSource() {
  Gather(false);
  NewVaultWizardData& data = *data_;
  CString computer = data.sourceComputer.IsEmpty() ? data.computer : data.sourceComputer;
  CString vault = data.sourceVault;
  if (!ChooseAndRememberVault(LoadSnapinString(kIdsCaption).GetString(), &computer, &vault)) return;
  data.sourceComputer = computer;
  data.sourceVault = vault;
  Fill();
}
