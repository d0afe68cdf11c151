// Work items through the scheduler's interfaces: the errors the tools rely on, a full round trip through the
// item's file, renaming by Save, and a password that never reaches the file in clear text.
#include "ComContract.h"
#include "SchedulerFixture.h"

#include <Scheduler/SchedulerCodes.h>

#include <Security/Accounts.h>

#include <Com/BStr.h>
#include <Com/ErrorInfo.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

class TaskSchedulerTest : public SchedulerFixture {
 protected:
  std::string FileText(const std::string& name) {
    std::ifstream in(root_.path() + "/tasks/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) {
    struct stat info {};
    return stat((root_.path() + "/tasks/" + name).c_str(), &info) == 0;
  }
};

TASK_TRIGGER Weekly() {
  TASK_TRIGGER t{};
  t.cbTriggerSize = sizeof t;
  t.wBeginYear = 2030;
  t.wBeginMonth = 1;
  t.wBeginDay = 7;
  t.wStartHour = 3;
  t.wStartMinute = 15;
  t.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  t.Type.Weekly.WeeksInterval = 2;
  t.Type.Weekly.rgfDaysOfTheWeek = TASK_SUNDAY | TASK_SATURDAY;
  t.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE;
  t.wEndYear = 2031;
  t.wEndMonth = 6;
  t.wEndDay = 30;
  return t;
}

TEST_F(TaskSchedulerTest, ErrorTable) {
  ComPtr<ITask> saved;
  ASSERT_EQ(S_OK, NewTask(u"Backup Main", &saved));
  ASSERT_EQ(S_OK, Save(saved.Get()));
  ComPtr<ITask> other;
  ASSERT_EQ(S_OK, NewTask(u"Other", &other));
  ASSERT_EQ(S_OK, Save(other.Get()));
  char16_t computer[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(computer, &size));
  const std::u16string self = u"\\\\" + std::u16string(computer, size);
  std::ofstream(root_.path() + "/tasks/Broken.job") << "Application=/bin/x\n";
  ComPtr<ITask> unnamed;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CTask, nullptr, CLSCTX_INPROC_SERVER, IID_ITask,
                                   reinterpret_cast<void**>(&unnamed)));
  ComPtr<ITask> out;
  IUnknown* unknown = nullptr;
  LPWSTR text = nullptr;
  const struct {
    const char* what;
    HRESULT result;
    HRESULT expected;
  } cases[] = {
      {"new item of an existing name", NewTask(u"Backup Main", &out), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
      {"existing name with its file ending", NewTask(u"Backup Main.job", &out),
       HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
      {"open a missing item", OpenTask(u"Missing", &out), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"open a damaged item", OpenTask(u"Broken", &out), SCHED_E_INVALID_TASK},
      {"delete a missing item", scheduler_->Delete(u"Missing"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"a name with a folder", NewTask(u"../escape", &out), E_INVALIDARG},
      {"another class", scheduler_->NewWorkItem(u"X", CLSID_CTaskScheduler, IID_ITask, &unknown),
       CLASS_E_CLASSNOTAVAILABLE},
      {"account never set", saved->GetAccountInformation(&text), SCHED_E_ACCOUNT_INFORMATION_NOT_SET},
      {"this computer by name", scheduler_->SetTargetComputer(self.c_str()), S_OK},
      {"this computer by default", scheduler_->SetTargetComputer(nullptr), S_OK},
      {"another computer", scheduler_->SetTargetComputer(u"\\\\ELSEWHERE"), HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE)},
      {"save over another item", Save(saved.Get(), u"Other.job"), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
      {"save an item made by its class in place", Save(unnamed.Get()), E_INVALIDARG},
      {"save it under a name", Save(unnamed.Get(), u"Named"), S_OK},
      {"trigger that does not exist", saved->DeleteTrigger(0), SCHED_E_TRIGGER_NOT_FOUND},
      {"exit code before any run", [&] { DWORD code = 1; return saved->GetExitCode(&code); }(), SCHED_S_TASK_HAS_NOT_RUN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.result);
  }
  EXPECT_EQ(nullptr, unknown);
  EXPECT_EQ(nullptr, text);
  EXPECT_TRUE(Exists("Other.job"));
  EXPECT_TRUE(Exists("Named.job"));
}

TEST_F(TaskSchedulerTest, WorkItemFailuresComeWithErrorObjects) {
  ComPtr<ITask> other, task;
  ASSERT_EQ(S_OK, NewTask(u"Other", &other));
  ASSERT_EQ(S_OK, Save(other.Get()));
  ASSERT_EQ(S_OK, NewTask(u"Task", &task));
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(S_OK, task.As(&support));
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_ITask));
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_IPersistFile));
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_ITaskTrigger));
  LPWSTR account = nullptr;
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT result;
    const IID* iid;
    const char16_t* text;
  } cases[] = {
      {"account never set", [&] { return task->GetAccountInformation(&account); }, SCHED_E_ACCOUNT_INFORMATION_NOT_SET,
       &IID_ITask, u"The work item has no account set."},
      {"save under a name in use", [&] { return Save(task.Get(), u"Other"); }, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
       &IID_IPersistFile, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, c.call());
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    GUID iid{};
    info->GetGUID(&iid);
    EXPECT_EQ(*c.iid, iid);
    BStr text;
    info->GetDescription(&text);
    if (c.text) {
      EXPECT_EQ(std::u16string(c.text), std::u16string(text.View()));
    } else {
      EXPECT_FALSE(text.View().empty());
    }
  }
}

TEST_F(TaskSchedulerTest, ItemRoundTripsThroughItsFile) {
  ComPtr<ITask> task;
  ASSERT_EQ(S_OK, NewTask(u"Nightly", &task));
  ASSERT_EQ(S_OK, task->SetApplicationName(u"/opt/tools/savetool"));
  ASSERT_EQ(S_OK, task->SetParameters(u"-backup \"Main store\"\nline two"));
  ASSERT_EQ(S_OK, task->SetWorkingDirectory(u"D:\\Saves\\"));
  ASSERT_EQ(S_OK, task->SetAccountInformation(u"VAULT\\operator", u"s3cret-Passw0rd"));
  WORD index = 9;
  ComPtr<ITaskTrigger> trigger;
  ASSERT_EQ(S_OK, task->CreateTrigger(&index, &trigger));
  EXPECT_EQ(0, index);
  const TASK_TRIGGER weekly = Weekly();
  ASSERT_EQ(S_OK, trigger->SetTrigger(&weekly));
  TASK_TRIGGER broken = weekly;
  broken.Type.Weekly.rgfDaysOfTheWeek = 0;
  EXPECT_EQ(E_INVALIDARG, trigger->SetTrigger(&broken));
  ComPtr<ITaskTrigger> second;
  ASSERT_EQ(S_OK, task->CreateTrigger(&index, &second));
  EXPECT_EQ(1, index);
  ComPtr<IPersistFile> file;
  ASSERT_EQ(S_OK, task.As(&file));
  EXPECT_EQ(S_OK, file->IsDirty());
  ASSERT_EQ(S_OK, file->Save(nullptr, TRUE));
  EXPECT_EQ(S_FALSE, file->IsDirty());
  LPOLESTR current = nullptr;
  ASSERT_EQ(S_OK, file->GetCurFile(&current));
  EXPECT_EQ(Utf8ToWide(root_.path() + "/tasks/Nightly.job"), Take(current));

  const std::string stored = FileText("Nightly.job");
  EXPECT_EQ(std::string::npos, stored.find("s3cret")) << stored;
  struct stat info {};
  ASSERT_EQ(0, stat((root_.path() + "/tasks/Nightly.job").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);

  ComPtr<ITask> reopened;
  ASSERT_EQ(S_OK, OpenTask(u"Nightly", &reopened));
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, reopened->GetApplicationName(&text));
  EXPECT_EQ(u"/opt/tools/savetool", Take(text));
  ASSERT_EQ(S_OK, reopened->GetParameters(&text));
  EXPECT_EQ(u"-backup \"Main store\"\nline two", Take(text));
  ASSERT_EQ(S_OK, reopened->GetWorkingDirectory(&text));
  EXPECT_EQ(u"D:\\Saves\\", Take(text));
  ASSERT_EQ(S_OK, reopened->GetAccountInformation(&text));
  EXPECT_EQ(u"VAULT\\operator", Take(text));
  WORD count = 0;
  ASSERT_EQ(S_OK, reopened->GetTriggerCount(&count));
  ASSERT_EQ(2, count);
  ComPtr<ITaskTrigger> read;
  ASSERT_EQ(S_OK, reopened->GetTrigger(0, &read));
  TASK_TRIGGER back{};
  ASSERT_EQ(S_OK, read->GetTrigger(&back));
  EXPECT_EQ(0, std::memcmp(&weekly, &back, sizeof back));
  ASSERT_EQ(S_OK, reopened->GetTriggerString(0, &text));
  EXPECT_EQ(u"At 03:15 every Sun, Sat of every 2 weeks, starting 1/7/2030, ending 6/30/2031", Take(text));
  SYSTEMTIME next{};
  ASSERT_EQ(S_OK, reopened->GetNextRunTime(&next));
  HRESULT status = 0;
  ASSERT_EQ(S_OK, reopened->GetStatus(&status));
  EXPECT_EQ(SCHED_S_TASK_HAS_NOT_RUN, status);
  {
    SCOPED_TRACE("work item");
    CvExpectComContract(reopened.Get(),
                        {IID_ITask, IID_IPersistFile, IID_IPersist, IID_IProvideTaskPage, IID_ISupportErrorInfo});
  }
}

TEST_F(TaskSchedulerTest, SaveUnderNewNameRenamesAndEnumListsItems) {
  ComPtr<ITask> task;
  ASSERT_EQ(S_OK, NewTask(u"First", &task));
  ASSERT_EQ(S_OK, Save(task.Get()));
  ASSERT_EQ(S_OK, Save(task.Get(), u"/anywhere/else/Second.job"));
  EXPECT_FALSE(Exists("First.job"));
  EXPECT_TRUE(Exists("Second.job"));
  ComPtr<ITask> third;
  ASSERT_EQ(S_OK, NewTask(u"Third", &third));
  ASSERT_EQ(S_OK, Save(third.Get()));

  ComPtr<IEnumWorkItems> items;
  ASSERT_EQ(S_OK, scheduler_->Enum(&items));
  LPWSTR* names = nullptr;
  ULONG fetched = 0;
  ASSERT_EQ(S_FALSE, items->Next(5, &names, &fetched));
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(u"Second.job", Take(names[0]));
  EXPECT_EQ(u"Third.job", Take(names[1]));
  CoTaskMemFree(names);

  ASSERT_EQ(S_OK, scheduler_->Delete(u"Second"));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), OpenTask(u"Second", &task));
}

TEST_F(TaskSchedulerTest, FirstSaveDoesNotOverwriteAnItemMadeMeanwhile) {
  ComPtr<ITask> first, second;
  ASSERT_EQ(S_OK, NewTask(u"Race", &first));
  ASSERT_EQ(S_OK, NewTask(u"Race", &second));
  ASSERT_EQ(S_OK, first->SetApplicationName(u"/bin/first"));
  ASSERT_EQ(S_OK, Save(first.Get()));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), Save(second.Get()));
  ComPtr<ITask> stored;
  ASSERT_EQ(S_OK, OpenTask(u"Race", &stored));
  LPWSTR text = nullptr;
  ASSERT_EQ(S_OK, stored->GetApplicationName(&text));
  EXPECT_EQ(u"/bin/first", Take(text));
}

}  // namespace
