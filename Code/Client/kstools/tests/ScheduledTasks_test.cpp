// The tools' scheduled tasks: work items by name through the platform's scheduler (registered from its module
// on the test's state root), the computer rule (a stand-in scheduler registered in the process records whether
// it was pointed elsewhere), and the start of the "Schedule" service under a service manager daemon.
#include "ComContract.h"

#include <KsTools/KsToolsScheduler.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <SchedulerCom/TaskScheduler.h>
#include <SchedulerCom/TaskScheduler_NotImpl.h>
#include <Security/Accounts.h>
#include <Services/Services.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kHangBound = std::chrono::seconds(60);
using EntryPoint = HRESULT (*)();

std::u16string ThisComputer() {
  char16_t name[64];
  DWORD size = 64;
  return GetComputerNameW(name, &size) ? std::u16string(name, size) : std::u16string();
}

class ScheduledTasksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    module_ = LoadLibraryW(Utf8ToWide(KSTOOLS_SCHED_MODULE).c_str());
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    if (module_) {
      EXPECT_EQ(S_OK, Export("DllUnregisterServer")());
      FreeLibrary(module_);
    }
    CoUninitialize();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  void Register(REFCLSID clsid, CvCreateFunction create) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
  }

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
  std::vector<DWORD> cookies_;
};

TEST_F(ScheduledTasksTest, WorkItemsByName) {
  ComPtr<ITask> task;
  ASSERT_EQ(S_OK, KsNewScheduledTask(nullptr, u"Backup Main", &task));
  ASSERT_EQ(S_OK, task->SetApplicationName(u"savetool"));
  ComPtr<IPersistFile> file;
  ASSERT_EQ(S_OK, task.As(&file));
  ASSERT_EQ(S_OK, file->Save(nullptr, TRUE));
  task = nullptr;
  file = nullptr;

  ITask* out = reinterpret_cast<ITask*>(1);
  const std::u16string self = ThisComputer();
  const struct {
    const char* what;
    HRESULT result;
    HRESULT expected;
    bool handedOut;
  } cases[] = {
      {"new item of a name in use", KsNewScheduledTask(u"", u"Backup Main", &out), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS),
       false},
      {"open a missing item", KsOpenScheduledTask(nullptr, u"Missing", &out), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
       false},
      {"another computer", KsOpenScheduledTask(u"ELSEWHERE", u"Backup Main", &out),
       HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), false},
      {"this computer by name", KsOpenScheduledTask(self.c_str(), u"Backup Main", &out), S_OK, true},
      {"delete a missing item", KsDeleteScheduledTask(nullptr, u"Missing", nullptr),
       HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, c.result);
  }
  ASSERT_NE(nullptr, out);
  LPWSTR application = nullptr;
  ASSERT_EQ(S_OK, out->GetApplicationName(&application));
  EXPECT_EQ(u"savetool", std::u16string(application));
  CoTaskMemFree(application);

  // A held task is let go even when the deletion then fails; the item goes when it exists.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsDeleteScheduledTask(nullptr, u"Missing", &out));
  EXPECT_EQ(nullptr, out);
  CvExpectNoLiveObjects();
  EXPECT_EQ(S_OK, KsDeleteScheduledTask(nullptr, u"Backup Main", &out));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), KsOpenScheduledTask(nullptr, u"Backup Main", &out));
  EXPECT_EQ(nullptr, out);
}

// A scheduler that records where it is pointed and refuses every computer.
std::vector<std::u16string>* gTargets = nullptr;

class PointedScheduler : public CvObjectRoot, public ITaskSchedulerNotImpl {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<PointedScheduler, ITaskScheduler>(IID_IUnknown),
                                             CvEntry<PointedScheduler, ITaskScheduler>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT SetTargetComputer(LPCWSTR computer) override {
    gTargets->push_back(computer ? computer : u"<null>");
    return E_ACCESSDENIED;
  }
};

TEST_F(ScheduledTasksTest, OnlyAnotherComputerIsTargetedByItsNameUnchanged) {
  std::vector<std::u16string> targets;
  gTargets = &targets;
  Register(CLSID_CTaskScheduler, &CvCreator<PointedScheduler>::CreateInstance);
  std::u16string lower = ThisComputer();
  for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? c + 32 : c;
  const struct {
    const char16_t* computer;
    HRESULT expected;
  } cases[] = {
      {nullptr, S_OK}, {u"", S_OK}, {lower.c_str(), S_OK}, {u"\\\\Vault-B", E_ACCESSDENIED}, {u"vaultb", E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    ITaskScheduler* scheduler = reinterpret_cast<ITaskScheduler*>(1);
    EXPECT_EQ(c.expected, KsGetTaskScheduler(c.computer, &scheduler));
    EXPECT_EQ(c.expected == S_OK, scheduler != nullptr);
    if (scheduler) scheduler->Release();
  }
  EXPECT_EQ((std::vector<std::u16string>{u"\\\\Vault-B", u"vaultb"}), targets);
  CvExpectNoLiveObjects();
  gTargets = nullptr;
}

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

DWORD ScheduleState(SC_HANDLE manager) {
  SC_HANDLE service = OpenServiceW(manager, u"Schedule", SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  if (service) QueryServiceStatus(service, &status);
  if (service) CloseServiceHandle(service);
  return status.dwCurrentState;
}

TEST(ScheduleServiceStart, StartsTheServiceOnceAndReportsWhatKeepsItFromStarting) {
  CvTempStateRoot root;
  unsetenv("NOTIFY_SOCKET");
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), KsStartTaskSchedulerService());
  const pid_t managerProcess = Spawn(KSTOOLS_SERVICE_MANAGER);
  SC_HANDLE manager = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (!(manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST), KsStartTaskSchedulerService());
  ASSERT_EQ(0, WaitExit(Spawn(KSTOOLS_SCHEDULE_SERVICE, "-register")));
  EXPECT_EQ(S_OK, KsStartTaskSchedulerService());
  while (ScheduleState(manager) != SERVICE_RUNNING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(static_cast<DWORD>(SERVICE_RUNNING), ScheduleState(manager));
  // Running already: no start request (which would fail with "already running").
  EXPECT_EQ(S_OK, KsStartTaskSchedulerService());
  // Stopped, then started by someone else and not yet running: it runs as asked.
  SC_HANDLE schedule = OpenServiceW(manager, u"Schedule", SERVICE_ALL_ACCESS);
  ASSERT_TRUE(schedule);
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(schedule, SERVICE_CONTROL_STOP, &status));
  while (ScheduleState(manager) != SERVICE_STOPPED && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(StartServiceW(schedule, 0, nullptr));
  EXPECT_EQ(S_OK, KsStartTaskSchedulerService());
  CloseServiceHandle(schedule);
  CloseServiceHandle(manager);
  kill(managerProcess, SIGTERM);
  WaitExit(managerProcess);
}

}  // namespace
