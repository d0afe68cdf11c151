// The vault's Content Indexing page against a running vault server and this computer's scheduler: the switches
// are read back from the server, the text filter's work item from the scheduler, the last run through the
// server's face for other processes.
#include "VaultServerFixture.h"
#include "PageTest.h"
#include "ScheduleServiceRun.h"

#include "ContentIndexingPage.h"
#include "ContentIndexingTask.h"
#include "PageCreators.h"
#include "TaskScheduleDialog.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsDataStores.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsScheduler.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <string>

namespace {

constexpr LONG kIndexingGroup = 1;
using Switches = std::pair<LONG, LONG>;

class ContentIndexingPageTest : public PageTest<VaultServerTest> {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ContentIndexingPage::SetAccountPrompt([this](CString* account, CString* password) {
      ++asked_;
      *account = u"runner";
      *password = u"right password";
      return giveAccount_;
    });
  }
  void TearDown() override {
    page_ = PageHandle();
    ContentIndexingPage::SetAccountPrompt(nullptr);
    schedule_.Stop();
    PageTest::TearDown();
  }
  ContentIndexingPage* Open() {
    return static_cast<ContentIndexingPage*>(Show(KsCreateContentIndexingPage(nullptr, u"Main", nullptr, 0, false)));
  }
  void Click(int id) {
    auto* page = static_cast<ContentIndexingPage*>(Page());
    if (id == ContentIndexingPage::kEnable)
      CheckDlgButton(page->handle(), id, IsDlgButtonChecked(page->handle(), id) ? BST_UNCHECKED : BST_CHECKED);
    else if (id == ContentIndexingPage::kWindowsSearch || id == ContentIndexingPage::kIndexingService)
      CheckRadioButton(page->handle(), ContentIndexingPage::kWindowsSearch, ContentIndexingPage::kIndexingService, id);
    page->dialog()->sendCommand(id, BN_CLICKED, nullptr);
  }
  // The stored switches: -1 for a missing one.
  Switches Stored() {
    VariantValue parameters;
    EXPECT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kIndexingGroup, nullptr));
    LONG values[2] = {-1, -1}, type = 0;
    void* value = nullptr;
    int i = 0;
    for (const char16_t* name : {u"EnableFullTextSearch", u"UseWindowsSearch"}) {
      if (KsToolsGetNamedServiceParameter(parameters.Ptr(), name, &type, &value, nullptr) == 0 && value)
        values[i] = *static_cast<LONG*>(value);
      ++i;
    }
    return {values[0], values[1]};
  }
  void Store(LONG enable, LONG windowsSearch) {
    VariantValue parameters;
    ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kIndexingGroup, nullptr));
    KsToolsSetServiceParameter(parameters.Ptr(), u"EnableFullTextSearch", 4, &enable);
    KsToolsSetServiceParameter(parameters.Ptr(), u"UseWindowsSearch", 4, &windowsSearch);
    ASSERT_EQ(S_OK, KsToolsSetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kIndexingGroup, nullptr));
  }
  ComPtr<DKSServer8> Server() {
    ComPtr<DKSServer> server;
    ComPtr<DKSServer8> face;
    EXPECT_EQ(S_OK, KsToolsConnectToServer(nullptr, &server));
    if (server) {
      EXPECT_EQ(S_OK, server.As(&face));
    }
    return face;
  }
  std::u16string TaskName() {
    BStr display;
    display.Attach(KsGetComputerDisplayName(nullptr));
    return u"Create content index for Main on " + std::u16string(display.View());
  }
  std::vector<std::string> TaskFiles() { return ScheduleServiceRun::TaskFiles(root_->path()); }
  // Set Schedule with its schedule dialog answered: row is the kind chosen (once, daily, weekly, monthly), or -1 for
  // Cancel. True when the dialog was shown.
  bool SetScheduleAnswering(ContentIndexingPage* page, int row) {
    bool shown = false;
    QTimer::singleShot(0, [&shown, row]() {
      auto* dialog = dynamic_cast<TaskScheduleDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      shown = true;
      if (row >= 0) qobject_cast<QComboBox*>(dialog->item(TaskScheduleDialog::kKind))->setCurrentIndex(row);
      qobject_cast<QAbstractButton*>(dialog->item(row >= 0 ? IDOK : IDCANCEL))->click();
    });
    page->SetSchedule();
    QCoreApplication::processEvents();  // the answer fires here when no dialog came
    return shown;
  }

  ScheduleServiceRun schedule_;
  int asked_ = 0;
  bool giveAccount_ = true;
};

std::u16string TaskText(LPWSTR text) {
  std::u16string value(text ? text : u"");
  CoTaskMemFree(text);
  return value;
}

TEST(ContentIndexingTaskTest, EachParameterOfTheFilterIsQuotedWhole) {
  CvTempStateRoot root;  // this computer's name is read from a root of the test's own
  struct Case {
    std::u16string computer, vault, parameters;
  } cases[] = {
      {u"VAULTSRV01", u"Main", u"\"M:VAULTSRV01\" \"Main\""},
      {u"VAULTSRV01", u"Plans \"A\" 2", u"\"M:VAULTSRV01\" \"Plans \\\"A\\\" 2\""},
      {u"VAULTSRV01", u"Share\\", u"\"M:VAULTSRV01\" \"Share\\\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.vault));
    EXPECT_EQ(WideToUtf8(c.parameters), WideToUtf8(ContentIndexingTask::Parameters(c.computer, c.vault)));
  }
  // This computer is named by its name.
  EXPECT_EQ(0u, ContentIndexingTask::Parameters(u"", u"Main").rfind(u"\"M:", 0));
}

TEST_F(ContentIndexingPageTest, WindowsSearchIsWrittenWithoutMessageOrScheduler) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_EQ(Switches(0, 0), Stored());
  ContentIndexingPage* page = Open();
  ASSERT_TRUE(page);
  EXPECT_FALSE(IsDlgButtonChecked(page->handle(), ContentIndexingPage::kEnable));
  EXPECT_TRUE(IsDlgButtonChecked(page->handle(), ContentIndexingPage::kIndexingService));
  Click(ContentIndexingPage::kEnable);
  Click(ContentIndexingPage::kWindowsSearch);
  EXPECT_TRUE(page->IsModified());
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(Switches(1, 1), Stored());
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(0, asked_);
  EXPECT_TRUE(TaskFiles().empty());
  // Without a scheduler the Indexing Service cannot be chosen: the note says so, the task controls go.
  Click(ContentIndexingPage::kIndexingService);
  Click(ContentIndexingPage::kEnable);
  Click(ContentIndexingPage::kEnable);
  EXPECT_TRUE(
      CcDialog::WidgetOf(GetDlgItem(page->handle(), ContentIndexingPage::kNoScheduler))->isVisibleTo(page->dialog()));
  EXPECT_FALSE(
      CcDialog::WidgetOf(GetDlgItem(page->handle(), ContentIndexingPage::kSetSchedule))->isVisibleTo(page->dialog()));
}

// The Indexing Service's catalog service is not installed beside the test's server: the server refuses the switch,
// which the page reports, keeping the sheet open.
TEST_F(ContentIndexingPageTest, TheIndexingServiceNeedsTheFiltersTaskSavedUnderItsName) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(schedule_.Start(root_->path()));
  ContentIndexingPage* page = Open();
  ASSERT_TRUE(page);
  Click(ContentIndexingPage::kEnable);
  Click(ContentIndexingPage::kIndexingService);
  // No task yet: the apply is refused and nothing is written.
  EXPECT_EQ(S_FALSE, page->Apply());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_NE(std::string::npos, shown_[0].find("Set Schedule"));
  EXPECT_EQ(Switches(0, 0), Stored());

  // A cancelled account or schedule leaves nothing behind; a given one saves the work item under the task name
  // with the schedule chosen.
  giveAccount_ = false;
  EXPECT_FALSE(SetScheduleAnswering(page, 0));
  EXPECT_TRUE(TaskFiles().empty());
  giveAccount_ = true;
  EXPECT_TRUE(SetScheduleAnswering(page, -1));
  EXPECT_TRUE(TaskFiles().empty());
  EXPECT_EQ(u"", Text(ContentIndexingPage::kTaskName));
  EXPECT_TRUE(SetScheduleAnswering(page, 0));
  EXPECT_EQ(3, asked_);
  EXPECT_EQ(std::vector<std::string>{WideToUtf8(TaskName()) + ".job"}, TaskFiles());
  ComPtr<ITask> task;
  ASSERT_EQ(S_OK, KsOpenScheduledTask(nullptr, TaskName().c_str(), &task));
  ComPtr<ITaskTrigger> trigger;
  ASSERT_EQ(S_OK, task->GetTrigger(0, &trigger));
  TASK_TRIGGER chosen{};
  chosen.cbTriggerSize = sizeof chosen;
  ASSERT_EQ(S_OK, trigger->GetTrigger(&chosen));
  EXPECT_EQ(TASK_TIME_TRIGGER_ONCE, chosen.TriggerType);
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, task->GetTriggerString(0, &text));
  EXPECT_EQ(WideToUtf8(TaskText(text)), WideToUtf8(Text(ContentIndexingPage::kTrigger)));
  ASSERT_EQ(S_OK, task->GetParameters(&text));
  EXPECT_EQ(WideToUtf8(ContentIndexingTask::Parameters(u"", u"Main")), WideToUtf8(TaskText(text)));
  ASSERT_EQ(S_OK, task->GetApplicationName(&text));
  EXPECT_NE(std::u16string::npos, TaskText(text).find(ContentIndexingTask::kFilterProgram));
  ASSERT_EQ(S_OK, task->GetAccountInformation(&text));
  EXPECT_NE(std::u16string::npos, TaskText(text).find(u"runner"));
  WORD triggers = 0;
  EXPECT_EQ(S_OK, task->GetTriggerCount(&triggers));
  EXPECT_EQ(1, triggers);
  EXPECT_EQ(TaskName(), Text(ContentIndexingPage::kTaskName));

  EXPECT_EQ(S_FALSE, page->Apply());
  ASSERT_EQ(3u, shown_.size());
  EXPECT_NE(std::string::npos, shown_[1].find("Indexing Service is enabled"));
  EXPECT_NE(std::string::npos, shown_[2].find("Unable to change vault properties"));
  EXPECT_EQ(Switches(0, 0), Stored());

  // Another page of the vault finds the task by its name when indexing is ticked, and makes no temporary one.
  page_ = PageHandle();
  page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(u"", Text(ContentIndexingPage::kTaskName));
  Click(ContentIndexingPage::kEnable);
  EXPECT_EQ(TaskName(), Text(ContentIndexingPage::kTaskName));
  EXPECT_EQ(std::vector<std::string>{WideToUtf8(TaskName()) + ".job"}, TaskFiles());
}

TEST_F(ContentIndexingPageTest, DisablingAsksAndOnYesRemovesTheTask) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(schedule_.Start(root_->path()));
  ASSERT_NO_FATAL_FAILURE(Store(1, 1));
  ContentIndexingPage* page = Open();
  ASSERT_TRUE(page);
  ASSERT_TRUE(SetScheduleAnswering(page, 1));
  ASSERT_EQ(1u, TaskFiles().size());
  for (int answer : {kIdNo, kIdYes}) {
    SCOPED_TRACE(answer);
    SnapinMessageBox::SetAnswer([&](const CString& text, UINT) {
      shown_.push_back(WideToUtf8(text.GetString()));
      return answer;
    });
    if (IsDlgButtonChecked(page->handle(), ContentIndexingPage::kEnable)) Click(ContentIndexingPage::kEnable);
    EXPECT_EQ(answer == kIdYes ? S_OK : S_FALSE, page->Apply());
    EXPECT_NE(std::string::npos, shown_.back().find("disable content indexing"));
    EXPECT_EQ(answer == kIdYes ? Switches(0, 1) : Switches(1, 1), Stored());
    EXPECT_EQ(answer == kIdYes ? 0u : 1u, TaskFiles().size());
  }
}

TEST_F(ContentIndexingPageTest, ClearRemovesTheLastRunOfTheFilter) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ComPtr<DKSServer8> server = Server();
  ASSERT_TRUE(server);
  ASSERT_EQ(S_OK, server->SetLastFullTextFilter(BStr(u"Main").Get(), 46000.5));
  ContentIndexingPage* page = Open();
  ASSERT_TRUE(page);
  EXPECT_FALSE(Text(ContentIndexingPage::kLastRun).empty());
  page->dialog()->sendCommand(ContentIndexingPage::kClear, BN_CLICKED, nullptr);
  EXPECT_EQ(u"", Text(ContentIndexingPage::kLastRun));
  DATE last = -1;
  EXPECT_EQ(S_OK, server->GetLastFullTextFilter(BStr(u"Main").Get(), &last));
  EXPECT_EQ(0.0, last);
}

}  // namespace
