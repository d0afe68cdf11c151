#include "ContentIndexingPage.h"

#include "AccountDialog.h"
#include "PageCreators.h"
#include "PageIds.h"
#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "TaskScheduleDialog.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDate.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/ErrorText.h>
#include <Ksl/Help.h>

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>

#include <QWidget>

namespace {

constexpr LONG kIndexingGroup = 1;
constexpr LONG kNumber = 4;
constexpr LONG kHelpTopic = 1030;
constexpr unsigned kIdsTaskName = 607, kIdsTaskSheetCaption = 831, kIdsNotScheduled = 536,
                   kIdsIndexingServiceNeeded = 527, kIdsDisableIndexing = 526;

ContentIndexingTask::AccountPrompt& TestPrompt() {
  static ContentIndexingTask::AccountPrompt prompt;
  return prompt;
}

bool NumberSet(VARIANT* parameters, const char16_t* name, bool* present) {
  LONG type = 0;
  void* value = nullptr;
  const bool found = KsToolsGetNamedServiceParameter(parameters, name, &type, &value, nullptr) == 0 && value;
  if (present) *present = found;
  return found && type == kNumber && *static_cast<LONG*>(value) != 0;
}

CString HelpTopic() { return KSL::GetHelpTopicRef(kHelpTopic).text; }

}  // namespace

void ContentIndexingPage::SetAccountPrompt(ContentIndexingTask::AccountPrompt prompt) {
  TestPrompt() = std::move(prompt);
}

PageHandle KsCreateContentIndexingPage(const char16_t* computer, const char16_t* dataStore, IDataObject* data,
                                       LONG_PTR handle, bool ownsHandle) {
  std::optional<DialogTemplate> found = KsPropertyPage::LoadTemplate(ContentIndexingPage::kTemplateId);
  if (!found) {
    KsPropertyPage::ReleaseUnusedHandle(handle, ownsHandle);
    return PageHandle();
  }
  auto* made = new ContentIndexingPage(std::move(*found), computer, dataStore, data, handle, ownsHandle);
  PageHandle page(made);
  return made->ReadSettings() ? page : PageHandle();
}

namespace {

std::u16string TaskName(const char16_t* computer, const char16_t* dataStore) {
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer));
  return FormatSnapinString(kIdsTaskName, {display.Get(), dataStore}).GetString();
}

}  // namespace

ContentIndexingPage::ContentIndexingPage(DialogTemplate dialogTemplate, const char16_t* computer,
                                         const char16_t* dataStore, IDataObject* data, LONG_PTR handle,
                                         bool ownsHandle)
    : KsPropertyPage(std::move(dialogTemplate), kTemplateId, computer, data, handle, ownsHandle),
      dataStore_(dataStore ? dataStore : u""),
      task_(TaskName(computer, dataStore ? dataStore : u"")) {}

bool ContentIndexingPage::ReadSettings() {
  WaitCursor wait;
  parameters_.Clear();
  if (FAILED(KsToolsGetDatastoreInfo(computer(), dataStore_.c_str(), parameters_.Ptr(), nullptr, kIndexingGroup,
                                     nullptr)))
    return false;
  indexing_ = NumberSet(parameters_.Ptr(), u"EnableFullTextSearch", &hasSwitch_);
  windowsSearch_ = NumberSet(parameters_.Ptr(), u"UseWindowsSearch", nullptr);
  return true;
}

DKSServer* ContentIndexingPage::Server() {
  if (!server_) KsToolsConnectToServer(computer(), &server_);
  return server_.Get();
}

std::u16string ContentIndexingPage::Title() {
  BStr title;
  GetTitle(&title);
  return std::u16string(title.View());
}

BOOL ContentIndexingPage::OnInitDialog() {
  Fill();
  return TRUE;
}

void ContentIndexingPage::Fill() {
  Filling filling(this);
  SetChecked(kEnable, indexing_);
  if (!IsChecked(kWindowsSearch) && !IsChecked(kIndexingService))
    SetChecked(windowsSearch_ ? kWindowsSearch : kIndexingService, true);
  ShowLastRun();
  RefreshVisibility();
  if (IsChecked(kEnable) && IsChecked(kIndexingService)) ProbeTask();
}

void ContentIndexingPage::ShowLastRun() {
  ComPtr<DKSServer8> face;
  DATE last = 0;
  if (Server() && SUCCEEDED(server_.As(&face))) face->GetLastFullTextFilter(BStr(dataStore_).Get(), &last);
  if (last == 0) {
    SetItemText(kLastRun, std::u16string());
    return;
  }
  CcDate shown(last);
  shown.UtcToLocal();
  SetItemText(kLastRun, shown.Format(0, LOCALE_USER_DEFAULT).GetString());
}

void ContentIndexingPage::ClearLastRun() {
  ComPtr<DKSServer8> face;
  if (Server() && SUCCEEDED(server_.As(&face))) {
    const HRESULT hr = face->SetLastFullTextFilter(BStr(dataStore_).Get(), 0);
    if (FAILED(hr)) ShowPageError(kIdsVaultPropertiesFailed, hr, nullptr, nullptr);
  }
  ShowLastRun();
}

void ContentIndexingPage::EnableTaskControls() {
  const bool on = IsChecked(kEnable);
  for (int id : {kSetSchedule, kTaskName, kTrigger, kIndexingService, kWindowsSearch, kClear}) EnableItem(id, on);
}

void ContentIndexingPage::RefreshVisibility() {
  EnableTaskControls();
  const bool note = CcDialog::WidgetOf(GetDlgItem(handle(), kNoScheduler))->isVisibleTo(dialog());
  const bool hide = note || IsChecked(kWindowsSearch);
  // The controls that belong to the text filter and its task, hidden while Windows Search is the indexer.
  for (int id : {kFilterNote, kScheduleNote, kTaskName, kTrigger, kSetSchedule, kClear, kScanNote, kLastRun,
                 kTaskNameLabel, kTriggerLabel, kLastRunLabel})
    ShowItem(id, !hide);
  if (note) return;
  const bool shown = IsChecked(kEnable) && task_.Held();
  SetItemText(kTaskName, shown ? task_.name() : std::u16string());
  SetItemText(kTrigger, shown ? std::u16string(task_.TriggerText().GetString()) : std::u16string());
}

void ContentIndexingPage::ProbeTask() { ShowItem(kNoScheduler, !Prepare(true)); }

bool ContentIndexingPage::Prepare(bool probe) {
  const bool obtained = task_.Prepare(probe, [this](CString* account, CString* password) {
    if (TestPrompt()) return TestPrompt()(account, password);
    return KsAskTaskAccount(parentWidget(), account, password);
  });
  // A work item found under the task name is shown with its schedule.
  if (obtained && task_.FoundByName()) {
    SetItemText(kTaskName, task_.name());
    SetItemText(kTrigger, task_.FoundTrigger().GetString());
  }
  return obtained;
}

void ContentIndexingPage::SetSchedule() {
  const bool prepared = Prepare(false);
  ShowItem(kNoScheduler, !prepared);
  if (!prepared || !task_.Held()) {
    RefreshVisibility();
    return;
  }
  // The scheduler of this platform has no pages of its own for a work item: its first trigger is chosen in the
  // maintenance wizards' schedule dialog, and Cancel leaves the item as it was (a new one is not kept).
  RefreshVisibility();
  if (!ChooseSchedule()) {
    if (task_.Temporary()) task_.Drop();
    RefreshVisibility();
    return;
  }
  ComPtr<IErrorInfo> error;
  const HRESULT hr = task_.Save(ContentIndexingTask::Parameters(computerText(), dataStore_), &error);
  if (SUCCEEDED(hr)) {
    RefreshVisibility();
    return;
  }
  const CString text = CcFormatErrorMessage(static_cast<DWORD>(hr), 0);
  if (!text.IsEmpty()) SnapinMessageBox::Show(parentWidget(), text, kMbOk | kMbIconError, CString(Title().c_str()));
  task_.Delete();
  RefreshVisibility();
}

bool ContentIndexingPage::ChooseSchedule() {
  // A work item saved elsewhere without a trigger gets one here, so that it can be scheduled at all.
  ComPtr<ITaskTrigger> trigger;
  WORD count = 0, index = 0;
  ITask* task = task_.Get();
  const HRESULT hr = SUCCEEDED(task->GetTriggerCount(&count)) && count > 0 ? task->GetTrigger(0, &trigger)
                                                                          : task->CreateTrigger(&index, &trigger);
  if (FAILED(hr)) return false;
  TaskScheduleDialog schedule(parentWidget(), QString::fromUtf16(LoadSnapinString(kIdsTaskSheetCaption).GetString()),
                              trigger.Get());
  return schedule.DoModal() == IDOK;
}

BOOL ContentIndexingPage::OnCommand(WORD id, WORD code, HWND control) {
  switch (id) {
    case kEnable:
      if (code == BN_CLICKED) MarkChanged();
      EnableTaskControls();
      if (IsChecked(kEnable) && !IsChecked(kWindowsSearch)) ProbeTask();
      return TRUE;
    case kWindowsSearch:
    case kIndexingService:
      RefreshVisibility();
      return TRUE;
    case kClear:
      if (code == BN_CLICKED) ClearLastRun();
      return TRUE;
    case kSetSchedule:
      if (code == BN_CLICKED) SetSchedule();
      return TRUE;
    default:
      return KsPropertyPage::OnCommand(id, code, control);
  }
}

HRESULT ContentIndexingPage::SetActive() {
  if (handle()) ShowItem(kNoScheduler, false);
  return KsPropertyPage::SetActive();
}

bool ContentIndexingPage::AskForIndexingService() {
  BStr display;
  display.Attach(KsGetComputerDisplayName(computer()));
  return SnapinMessageBox::Show(parentWidget(), FormatSnapinString(kIdsIndexingServiceNeeded, {display.Get()}),
                                kMbOk | kMbIconInformation, CString(Title().c_str()), HelpTopic()) == kIdOk;
}

bool ContentIndexingPage::ApplyChanges() {
  WaitCursor wait;
  const bool enable = IsChecked(kEnable), windowsSearch = IsChecked(kWindowsSearch);
  bool applied = true;
  if (hasSwitch_ && (enable != indexing_ || windowsSearch != windowsSearch_)) {
    if (enable && !windowsSearch && (!task_.Held() || task_.Temporary()) && !task_.Saved()) {
      SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsNotScheduled), kMbOk | kMbIconWarning,
                             CString(Title().c_str()), HelpTopic());
      return false;
    }
    if (enable) {
      if (windowsSearch || AskForIndexingService()) applied = Write();
    } else if (SnapinMessageBox::Show(parentWidget(), LoadSnapinString(kIdsDisableIndexing),
                                      kMbYesNo | kMbIconQuestion, CString(Title().c_str()), HelpTopic()) == kIdYes) {
      task_.Delete();
      applied = Write();
    } else {
      return false;
    }
  }
  ReadSettings();
  Fill();
  return applied;
}

bool ContentIndexingPage::Write() {
  const LONG enable = IsChecked(kEnable) ? 1 : 0, windowsSearch = IsChecked(kWindowsSearch) ? 1 : 0;
  KsToolsSetServiceParameter(parameters_.Ptr(), u"EnableFullTextSearch", kNumber, &enable);
  KsToolsSetServiceParameter(parameters_.Ptr(), u"UseWindowsSearch", kNumber, &windowsSearch);
  const HRESULT hr = KsToolsSetDatastoreInfo(computer(), dataStore_.c_str(), parameters_.Ptr(), nullptr,
                                             kIndexingGroup, nullptr);
  if (SUCCEEDED(hr)) {
    PostPropertyChange();
    return true;
  }
  ShowPageError(kIdsVaultPropertiesFailed, hr, nullptr, nullptr);
  return false;
}
