// The service's core in the test's process, one pass at a time (each pass starts what is due; a runner's end
// waits for the programs it started and records them): which trigger times run, that none runs twice, and that
// a changed item is read again.
#include "SchedulerFixture.h"

#include <Scheduler/ScheduleRunner.h>
#include <Scheduler/SchedulerCodes.h>

#include <cstdio>
#include <sys/stat.h>

namespace {

class ScheduleRunnerTest : public SchedulerFixture {
 protected:
  void SetUp() override {
    WriteRunnerAccount();
    SchedulerFixture::SetUp();
  }
  HRESULT Result(const char16_t* name, DWORD* exitCode) {
    ComPtr<ITask> task;
    const HRESULT hr = OpenTask(name, &task);
    return FAILED(hr) ? hr : task->GetExitCode(exitCode);
  }
  timespec Written(const char* name) {
    struct stat info {};
    stat((root_.path() + "/tasks/" + name).c_str(), &info);
    return info.st_mtim;
  }
  bool Ran() {
    struct stat info {};
    return stat((root_.path() + "/ran.txt").c_str(), &info) == 0;
  }
};

TEST_F(ScheduleRunnerTest, RunsEachDueTimeOnceAndNoTimeThatPassedBeforeTheItemWasSaved) {
  const std::u16string program = Utf8ToWide(CV_SCHED_TEST_PROGRAM);
  MakeItem(u"Due", u"runner", u"right password", program);
  MakeItem(u"Passed", u"runner", u"right password", program, -60);
  MakeItem(u"Tomorrow", u"runner", u"right password", program, 24 * 60);
  { CvScheduleRunner().Tick(); }
  const struct {
    const char16_t* name;
    HRESULT result;
    DWORD exitCode;
  } cases[] = {
      {u"Due", S_OK, 7},
      {u"Passed", SCHED_S_TASK_HAS_NOT_RUN, 0},
      {u"Tomorrow", SCHED_S_TASK_HAS_NOT_RUN, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    DWORD exitCode = 0;
    EXPECT_EQ(c.result, Result(c.name, &exitCode));
    EXPECT_EQ(c.exitCode, exitCode);
  }

  // A new runner (a restarted service) does not run the recorded time again.
  ASSERT_TRUE(Ran());
  std::remove((root_.path() + "/ran.txt").c_str());
  const timespec recorded = Written("Due.job");
  CvScheduleRunner runner;
  runner.Tick();
  runner.Tick();
  const timespec after = Written("Due.job");
  EXPECT_TRUE(recorded.tv_sec == after.tv_sec && recorded.tv_nsec == after.tv_nsec);
  EXPECT_FALSE(Ran());

  // An item changed while the runner knows it is read again: made due now, it runs on the next pass.
  ASSERT_EQ(S_OK, scheduler_->Delete(u"Tomorrow"));
  MakeItem(u"Tomorrow", u"runner", u"right password", program);
  runner.Tick();
  HRESULT status = 0;
  ComPtr<ITask> task;
  ASSERT_EQ(S_OK, OpenTask(u"Tomorrow", &task));
  ASSERT_EQ(S_OK, task->GetStatus(&status));
  EXPECT_TRUE(status == SCHED_S_TASK_RUNNING || status == SCHED_S_TASK_READY) << std::hex << status;
  SYSTEMTIME last{};
  EXPECT_EQ(S_OK, task->GetMostRecentRunTime(&last));
}

}  // namespace
