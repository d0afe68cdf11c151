// Maintenance scheduled for later: the command line each console program gets (read back with the platform's
// splitting rules, so quotes and backslashes in names survive), the numbered names of a job name in use, and a
// task made and saved as the wizard makes it, which the "Schedule" service then runs: the backup program takes the
// vault's backup into the location on its command line.
#include "VaultServerFixture.h"
#include "ScheduleServiceRun.h"

#include "ConsoleProgramLocator.h"
#include "MaintenanceTask.h"
#include "MaintenanceTaskCommandLine.h"
#include "MaintenanceWizard.h"
#include "MgmtsnapResIds.h"
#include "TaskScheduleDialog.h"

#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsScheduler.h>
#include <Scheduler/CommandLine.h>
#include <Scheduler/SchedulerCodes.h>
#include <SchedulerCom/TaskScheduler.h>

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcPropertyPage.h>
#include <Ccl/CcPropertySheet.h>
#include <Ccl/DialogMessages.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

using Args = std::vector<std::u16string>;

ToolCommand Command(LONG id, const char16_t* computer, const char16_t* vault, const char16_t* detail1,
                    const char16_t* detail3, LONG options, DATE moment = 0) {
  ToolCommand command;
  command.id = id;
  if (computer) command.computer = CString(computer);
  if (vault) command.vault = CString(vault);
  if (detail1) command.detail1 = CString(detail1);
  if (detail3) command.detail3 = CString(detail3);
  command.options = options;
  command.moment = moment;
  return command;
}

TEST(MaintenanceTaskCommandLine, EachProgramGetsTheWizardsChoicesAsItsArguments) {
  DATE moment = 0;
  const uint64_t momentBits = 0x40E5F3C000000001ull;
  std::memcpy(&moment, &momentBits, sizeof moment);
  const struct {
    const char* what;
    ToolCommand command;
    LONG dayCount;
    std::u16string text;  // empty: only the arguments are compared
    Args arguments;
  } cases[] = {
      {"backup with the configuration", Command(kCmdPrepareForBackup, u"SRV1", u"Main", u"D:\\Backups\\", nullptr, 2), 0,
       u"\"M:SRV1\" \"Main\" \"D:\\Backups\\\\\" /CREATEVET", {u"M:SRV1", u"Main", u"D:\\Backups\\", u"/CREATEVET"}},
      {"backup to the stored location", Command(kCmdPrepareForBackup, u"SRV1", u"Main", nullptr, nullptr, 0), 0,
       u"\"M:SRV1\" \"Main\"", {u"M:SRV1", u"Main"}},
      {"incremental log kept 14 days with renditions",
       Command(kCmdRecoveryLog, u"SRV1", u"Main", nullptr, u"/logs/main.log", 3), 14,
       u"\"M:SRV1\" \"Main\" \"/logs/main.log\" /INCREMENTAL /DAYSTOKEEP=14 /RENDITIONS",
       {u"M:SRV1", u"Main", u"/logs/main.log", u"/INCREMENTAL", u"/DAYSTOKEEP=14", u"/RENDITIONS"}},
      {"a day count beyond the program's range", Command(kCmdRecoveryLog, u"SRV1", u"Main", nullptr, u"a.log", 1), 100,
       u"\"M:SRV1\" \"Main\" \"a.log\" /INCREMENTAL", {}},
      {"clean-up off", Command(kCmdRecoveryLog, u"SRV1", u"Main", nullptr, u"a.log", 1), 0,
       u"\"M:SRV1\" \"Main\" \"a.log\" /INCREMENTAL", {}},
      {"the day count needs the incremental log", Command(kCmdRecoveryLog, u"SRV1", u"Main", nullptr, u"a.log", 2), 14,
       u"\"M:SRV1\" \"Main\" \"a.log\" /RENDITIONS", {}},
      {"archive without a date", Command(kCmdArchive, u"SRV1", u"Main", u"\\Projects", u"/archive", 0x1A), 0,
       u"\"M:SRV1\" \"Main\" \"\\Projects\" \"/archive\" 0000001a",
       {u"M:SRV1", u"Main", u"\\Projects", u"/archive", u"0000001a"}},
      {"archive with the last date, low half first",
       Command(kCmdArchive, u"SRV1", u"Main", u"\\Projects", u"/archive", 0x1A, moment), 0,
       u"\"M:SRV1\" \"Main\" \"\\Projects\" \"/archive\" 0000001a 0000000140e5f3c0", {}},
      {"names with quotes and backslashes come back whole",
       Command(kCmdRecoveryLog, u"SRV1", u"Say \"hi\"", nullptr, u"C:\\a \\\"b\\\\", 0), 0, u"",
       {u"M:SRV1", u"Say \"hi\"", u"C:\\a \\\"b\\\\"}},
      {"a closing quote cannot be escaped into the next argument",
       Command(kCmdPrepareForBackup, u"SRV1", u"Main", u"x\" /CREATEVET \"", nullptr, 0), 0, u"",
       {u"M:SRV1", u"Main", u"x\" /CREATEVET \""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto line = MaintenanceTaskCommandLine::Parameters(c.command, c.dayCount);
    ASSERT_TRUE(line);
    if (!c.text.empty()) {
      EXPECT_EQ(WideToUtf8(c.text), WideToUtf8(*line));
    }
    if (!c.arguments.empty()) {
      EXPECT_EQ(c.arguments, CvSplitCommandLine(*line));
    }
  }
  EXPECT_FALSE(MaintenanceTaskCommandLine::Parameters(Command(kCmdConsistency, u"S", u"Main", nullptr, nullptr, 0), 0));
}

TEST(MaintenanceTaskCommandLine, ANameInUseIsNumberedBeforeItsExtension) {
  const struct {
    const char16_t* path;
    const char16_t* numbered;
  } cases[] = {
      {u"/root/tasks/Backup Main.job", u"/root/tasks/Backup Main (2).job"},
      {u"/root/tasks/Backup v1.5 Main", u"/root/tasks/Backup v1.5 Main (2)"},
      {u"/root/tasks.d/Backup", u"/root/tasks.d/Backup (2)"},
      {u"C:\\Tasks\\Log", u"C:\\Tasks\\Log (2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToUtf8(c.numbered), WideToUtf8(MaintenanceTaskCommandLine::Numbered(c.path, 2)));
}

constexpr auto kHangBound = std::chrono::seconds(120);

class MaintenanceTaskTest : public VaultServerTest {
 protected:
  void SetUp() override {
    VaultServerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(schedule_.Register(root_->path()));
  }
  void TearDown() override {
    schedule_.Stop();
    VaultServerTest::TearDown();
  }
  void StartServiceManager() { ASSERT_NO_FATAL_FAILURE(schedule_.StartServices()); }
  std::vector<std::string> TaskFiles() { return ScheduleServiceRun::TaskFiles(root_->path()); }
  // Waits until the item's run is recorded, woken by every item file the runner writes (it replaces a file by
  // renaming a new one over it); the bound only ends a hang.
  HRESULT WaitForRun(const char16_t* name, DWORD* exitCode) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, (root_->path() + "/tasks").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    HRESULT result = SCHED_S_TASK_HAS_NOT_RUN;
    for (;;) {
      ComPtr<ITask> task;
      HRESULT status = 0;
      if (SUCCEEDED(KsOpenScheduledTask(nullptr, name, &task)) && SUCCEEDED(task->GetStatus(&status)) &&
          status != SCHED_S_TASK_RUNNING) {
        result = task->GetExitCode(exitCode);
        if (result != SCHED_S_TASK_HAS_NOT_RUN) break;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd changed{watch, POLLIN, 0};
      if (left <= 0 || poll(&changed, 1, static_cast<int>(left)) <= 0) break;
      char events[4096];
      if (read(watch, events, sizeof events) <= 0) break;
    }
    close(watch);
    return result;
  }

  ScheduleServiceRun schedule_;
};

MaintenanceTask::AccountPrompt Answer(bool give) {
  return [give](CString* account, CString* password) {
    *account = u"runner";
    *password = u"right password";
    return give;
  };
}

TEST_F(MaintenanceTaskTest, WithoutTheSchedulerOrAnAccountNothingIsHeldOrLeftBehind) {
  MaintenanceTask task;
  // No service manager: the scheduler service cannot be started.
  EXPECT_EQ(MaintenanceTask::Preparation::kUnavailable, task.Prepare(kCmdPrepareForBackup, Answer(true)));
  EXPECT_FALSE(task.Held());
  ASSERT_NO_FATAL_FAILURE(StartServiceManager());
  EXPECT_EQ(MaintenanceTask::Preparation::kDeclined, task.Prepare(kCmdPrepareForBackup, Answer(false)));
  EXPECT_FALSE(task.Held());
  ASSERT_EQ(MaintenanceTask::Preparation::kReady, task.Prepare(kCmdRecoveryLog, Answer(true)));
  EXPECT_NE(u"", std::u16string(task.TriggerText().GetString()));
  task.Drop();
  EXPECT_EQ(std::vector<std::string>{}, TaskFiles());
}

TEST_F(MaintenanceTaskTest, TheScheduleServiceRunsTheSavedTaskWithItsCommandLine) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(StartServiceManager());
  const std::string backups = root_->path() + "/backups of Main";
  ASSERT_TRUE(std::filesystem::create_directory(backups));

  ToolCommand command = Command(kCmdPrepareForBackup, nullptr, u"Main", Utf8ToWide(backups).c_str(), nullptr, 0);
  command.detail2 = MaintenanceTask::DefaultJobName(command.id, command.computer, command.vault);
  EXPECT_TRUE(command.detail2->Find(u"Prepare for Backup Main on ") == 0) << WideToUtf8(command.detail2->GetString());
  // A task of that name exists already: this one is numbered and the other stays.
  ComPtr<ITask> existing;
  ASSERT_EQ(S_OK, KsNewScheduledTask(nullptr, command.detail2->GetString(), &existing));
  ComPtr<IPersistFile> existingFile;
  ASSERT_EQ(S_OK, existing.As(&existingFile));
  ASSERT_EQ(S_OK, existingFile->Save(nullptr, TRUE));

  // The default trigger is daily from the minute the task was made; should the minute turn before it is saved,
  // that first run has passed, and the task is made again.
  CString saved;
  for (int attempt = 0; attempt < 3; ++attempt) {
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    MaintenanceTask task;
    ASSERT_EQ(MaintenanceTask::Preparation::kReady, task.Prepare(command.id, Answer(true)));
    LPWSTR application = nullptr;
    ASSERT_EQ(S_OK, task.Get()->GetApplicationName(&application));
    EXPECT_EQ(ConsoleProgramLocator::Locate(u"savetool"), CString(application));
    EXPECT_EQ(0, access(WideToUtf8(application).c_str(), X_OK));
    CoTaskMemFree(application);
    ComPtr<IErrorInfo> error;
    ASSERT_EQ(S_OK, task.Save(command, 0, &saved, &error));
    EXPECT_FALSE(task.Held());
    GetLocalTime(&after);
    if (before.wMinute == after.wMinute) break;
    ASSERT_EQ(S_OK, KsDeleteScheduledTask(nullptr, saved.GetString(), nullptr));
  }
  EXPECT_EQ(*command.detail2 + u" (2)", saved);
  EXPECT_EQ(2u, TaskFiles().size());

  DWORD exitCode = 99;
  ASSERT_EQ(S_OK, WaitForRun(saved.GetString(), &exitCode));
  EXPECT_EQ(0u, exitCode);
  // The location came through as one argument: the server now keeps it, and the backup is there.
  BStr location;
  ASSERT_EQ(S_OK, KsToolsGetBackupLocation(nullptr, u"Main", &location, nullptr));
  EXPECT_EQ(backups, WideToUtf8(location.Get()));
  EXPECT_FALSE(std::filesystem::is_empty(backups));
}

TEST_F(MaintenanceTaskTest, TheWizardSavesItsTaskAtFinishAndACancelledOneLeavesNone) {
  ASSERT_NO_FATAL_FAILURE(StartServiceManager());
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finished" : "cancelled");
    ToolCommand command;
    command.id = kCmdPrepareForBackup;
    command.vault = CString(u"Main");
    std::shared_ptr<MaintenanceWizardData> data = MaintenanceWizard::MakeData(command);
    ASSERT_NE(nullptr, data);
    data->askAccount = Answer(true);
    std::unique_ptr<CcPropertySheet> sheet = MaintenanceWizard::MakeSheet(nullptr, data);
    ASSERT_NE(nullptr, sheet);
    sheet->show();
    auto press = [&](int id) { QTest::mouseClick(qobject_cast<QAbstractButton*>(sheet->item(id)), Qt::LeftButton); };
    auto item = [&](int id) { return sheet->GetPage(sheet->GetActiveIndex())->dialog()->item(id); };
    press(CcPropertySheet::kNextId);
    press(CcPropertySheet::kNextId);
    ASSERT_NE(nullptr, item(4117));
    qobject_cast<QAbstractButton*>(item(4117))->click();
    ASSERT_TRUE(data->task.Held());
    const QString jobName = qobject_cast<QLineEdit*>(item(722))->text();
    EXPECT_TRUE(jobName.startsWith(QStringLiteral("Prepare for Backup Main on "))) << jobName.toStdString();
    EXPECT_EQ(std::vector<std::string>{}, TaskFiles());
    press(CcPropertySheet::kNextId);
    EXPECT_EQ(QString::fromUtf16(data->task.TriggerText().GetString()), qobject_cast<QLabel*>(item(736))->text());
    if (finish) {
      press(CcPropertySheet::kFinishId);
      EXPECT_TRUE(data->finished);
      EXPECT_EQ(std::vector<std::string>{jobName.toStdString() + ".job"}, TaskFiles());
    } else {
      press(IDCANCEL);
      sheet.reset();
      data.reset();
      EXPECT_EQ(std::vector<std::string>{}, TaskFiles());
    }
  }
}

// The schedule of a held task, chosen in its dialog: each kind becomes the trigger the scheduler runs it by (its
// sentence follows), and a choice that is not complete keeps OK disabled and the trigger as it was.
TEST_F(MaintenanceTaskTest, TheScheduleDialogWritesTheChosenTriggerIntoTheHeldTask) {
  ASSERT_NO_FATAL_FAILURE(StartServiceManager());
  MaintenanceTask task;
  ASSERT_EQ(MaintenanceTask::Preparation::kReady, task.Prepare(kCmdRecoveryLog, Answer(true)));
  const struct Case {
    const char* what;
    int kind;  // the combo's row: once, daily, weekly, monthly
    const char* every;
    std::vector<int> days;  // week-day boxes ticked, Monday 0
    const char* dayOfMonth;
    bool complete;
    TASK_TRIGGER_TYPE type;
    WORD number;  // the interval, or the days of the week
    DWORD monthDays;
  } cases[] = {
      {"every third day", 1, "3", {}, "1", true, TASK_TIME_TRIGGER_DAILY, 3, 0},
      {"every second week, Monday and Friday", 2, "2", {0, 4}, "1", true, TASK_TIME_TRIGGER_WEEKLY,
       TASK_MONDAY | TASK_FRIDAY, 0},
      {"the 15th of every month", 3, "1", {}, "15", true, TASK_TIME_TRIGGER_MONTHLYDATE, 0, 1u << 14},
      {"once", 0, "1", {}, "1", true, TASK_TIME_TRIGGER_ONCE, 0, 0},
      {"weekly without a day", 2, "1", {}, "1", false, TASK_TIME_TRIGGER_ONCE, 0, 0},
      {"every zero days", 1, "0", {}, "1", false, TASK_TIME_TRIGGER_ONCE, 0, 0},
      {"the 32nd of the month", 3, "1", {}, "32", false, TASK_TIME_TRIGGER_ONCE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<ITaskTrigger> trigger;
    ASSERT_EQ(S_OK, task.Get()->GetTrigger(0, &trigger));
    TASK_TRIGGER before{};
    before.cbTriggerSize = sizeof before;
    ASSERT_EQ(S_OK, trigger->GetTrigger(&before));
    TaskScheduleDialog dialog(nullptr, QStringLiteral("Create Recovery Log Wizard"), trigger.Get());
    dialog.show();
    qobject_cast<QComboBox*>(dialog.item(TaskScheduleDialog::kKind))->setCurrentIndex(c.kind);
    for (int id = TaskScheduleDialog::kFirstDay; id <= TaskScheduleDialog::kLastDay; ++id) {
      auto* box = qobject_cast<QAbstractButton*>(dialog.item(id));
      const bool wanted = std::find(c.days.begin(), c.days.end(), id - TaskScheduleDialog::kFirstDay) != c.days.end();
      if (box->isChecked() != wanted) box->click();
    }
    for (const auto& [id, text] : {std::pair{TaskScheduleDialog::kEvery, c.every},
                                   std::pair{TaskScheduleDialog::kDayOfMonth, c.dayOfMonth}}) {
      auto* edit = qobject_cast<QLineEdit*>(dialog.item(id));
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    EXPECT_EQ(c.complete, dialog.item(IDOK)->isEnabled());
    qobject_cast<QAbstractButton*>(dialog.item(c.complete ? IDOK : IDCANCEL))->click();
    TASK_TRIGGER after{};
    after.cbTriggerSize = sizeof after;
    ASSERT_EQ(S_OK, trigger->GetTrigger(&after));
    if (!c.complete) {
      EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
      continue;
    }
    EXPECT_EQ(c.type, after.TriggerType);
    EXPECT_EQ(before.wStartHour, after.wStartHour);
    EXPECT_EQ(before.wBeginDay, after.wBeginDay);
    if (c.type == TASK_TIME_TRIGGER_DAILY) EXPECT_EQ(c.number, after.Type.Daily.DaysInterval);
    if (c.type == TASK_TIME_TRIGGER_WEEKLY) {
      EXPECT_EQ(2, after.Type.Weekly.WeeksInterval);
      EXPECT_EQ(c.number, after.Type.Weekly.rgfDaysOfTheWeek);
    }
    if (c.type == TASK_TIME_TRIGGER_MONTHLYDATE) EXPECT_EQ(c.monthDays, after.Type.MonthlyDate.rgfDays);
    EXPECT_NE(u"", std::u16string(task.TriggerText().GetString()));
  }
}

}  // namespace
