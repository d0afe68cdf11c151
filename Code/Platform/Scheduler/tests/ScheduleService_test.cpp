// The "Schedule" service as the machine runs it: a service manager on the test's state root starts cvschedsvc,
// which runs a work item whose trigger time is now under the item's account, and records the program's exit
// status; an item without an account, with a wrong password or a missing program never starts, and says why.
#include "SchedulerFixture.h"

#include <Scheduler/SchedulerCodes.h>

#include <Registry/Registry.h>
#include <Services/Services.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr auto kHangBound = std::chrono::seconds(120);

pid_t Spawn(const char* program, const char* argument = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(program, program, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ScheduleServiceTest : public SchedulerFixture {
 protected:
  void SetUp() override {
    WriteRunnerAccount();
    SchedulerFixture::SetUp();
    unsetenv("NOTIFY_SOCKET");
    manager_ = Spawn(CV_SERVICE_MANAGER);
    ASSERT_GT(manager_, 0);
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!(scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(0, WaitExit(Spawn(CV_SCHEDULE_SERVICE, "-register")));
    SC_HANDLE service = OpenServiceW(scm_, u"Schedule", SERVICE_ALL_ACCESS);
    ASSERT_NE(nullptr, service);
    EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    CloseServiceHandle(service);
  }
  void TearDown() override {
    if (SC_HANDLE service = scm_ ? OpenServiceW(scm_, u"Schedule", SERVICE_ALL_ACCESS) : nullptr) {
      SERVICE_STATUS status{};
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      CloseServiceHandle(service);
    }
    if (scm_) CloseServiceHandle(scm_);
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      WaitExit(manager_);
    }
    SchedulerFixture::TearDown();
  }

  // Polls the item until its last run is recorded as ended (a bound against hangs, not a measured time).
  HRESULT WaitForResult(const char16_t* name, DWORD* exitCode) {
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    HRESULT result = SCHED_S_TASK_HAS_NOT_RUN;
    while (std::chrono::steady_clock::now() < deadline) {
      ComPtr<ITask> task;
      HRESULT status = 0;
      if (SUCCEEDED(OpenTask(name, &task)) && SUCCEEDED(task->GetStatus(&status)) && status != SCHED_S_TASK_RUNNING) {
        result = task->GetExitCode(exitCode);
        if (result != SCHED_S_TASK_HAS_NOT_RUN) return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return result;
  }

  pid_t manager_ = -1;
  SC_HANDLE scm_ = nullptr;
};

TEST_F(ScheduleServiceTest, RunsDueItemsUnderTheirAccountsAndRecordsWhatHappened) {
  const std::u16string program = Utf8ToWide(CV_SCHED_TEST_PROGRAM);
  const struct {
    const char16_t* name;
    const char16_t* account;
    const char16_t* password;
    std::u16string application;
    HRESULT result;
    DWORD exitCode;
  } cases[] = {
      {u"Due now", u"runner", u"right password", program, S_OK, 7},
      {u"Wrong password", u"runner", u"not it", program, HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE), 0},
      {u"No account", nullptr, nullptr, program, SCHED_E_ACCOUNT_INFORMATION_NOT_SET, 0},
      {u"Empty account", u"", u"", program, SCHED_E_ACCOUNT_INFORMATION_NOT_SET, 0},
      {u"Missing program", u"runner", u"right password", program + u".missing", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       0},
  };
  for (const auto& c : cases) MakeItem(c.name, c.account, c.password, c.application);
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    DWORD exitCode = 0;
    EXPECT_EQ(c.result, WaitForResult(c.name, &exitCode));
    EXPECT_EQ(c.exitCode, exitCode);
  }
  // The program saw its parameters as the platform splits them, no shell in between, in its working directory,
  // and was handed none of the service's descriptors (such as its connection to the service manager).
  std::ifstream ran(root_.path() + "/ran.txt");
  std::stringstream lines;
  lines << ran.rdbuf();
  EXPECT_EQ(root_.path() + "\nfds:\ntwo words\nx\"y\n$(id)\n;|\n", lines.str());
}

}  // namespace
