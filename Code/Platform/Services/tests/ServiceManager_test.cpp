// The service manager daemon with real service processes on a temporary state root.
#include "ServiceManagerFixture.h"

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// A process that ended and is not reaped yet; false too for a process that is gone.
bool IsZombie(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A manager run with systemd's NOTIFY_SOCKET: what it notified, the services' log lines when it notified
// READY=1, what it said on standard error and its exit status. Stopped with SIGTERM once ready; one that never
// becomes ready is waited for to end by itself.
struct NotifiedRun {
  std::vector<std::string> notified;
  std::vector<std::string> logWhenReady;
  std::string said;
  int status = -1;
};

int NotifySocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

}  // namespace

TEST_F(ServiceManagerFixture, StartsDependenciesFirstListsDependantsAndStopsInOrder) {
  CreateTestService(u"Base", "normal");
  CreateTestService(u"Middle", "normal", u"Base");
  CreateTestService(u"Top", "normal", u"Middle");
  SC_HANDLE top = Open(u"Top");
  ASSERT_TRUE(StartServiceW(top, 0, nullptr)) << GetLastError();
  SERVICE_STATUS status = WaitForState(u"Top", SERVICE_RUNNING);
  EXPECT_EQ(SERVICE_ACCEPT_STOP, status.dwControlsAccepted);
  WaitForState(u"Base", SERVICE_RUNNING);
  const auto started = Log();
  EXPECT_LT(IndexOf(started, "Base start"), IndexOf(started, "Middle start"));
  EXPECT_LT(IndexOf(started, "Middle start"), IndexOf(started, "Top start"));

  // Dependants, those that must stop first listed first; a small buffer tells the size it needs.
  SC_HANDLE base = Open(u"Base");
  DWORD needed = 0, count = 0;
  EXPECT_FALSE(EnumDependentServicesW(base, SERVICE_ACTIVE, nullptr, 0, &needed, &count));
  EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
  std::vector<BYTE> buffer(needed);
  auto* listed = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
  ASSERT_TRUE(EnumDependentServicesW(base, SERVICE_ACTIVE, listed, needed, &needed, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(u"Top", std::u16string(listed[0].lpServiceName));
  EXPECT_EQ(u"Middle", std::u16string(listed[1].lpServiceName));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), listed[1].ServiceStatus.dwCurrentState);
  EXPECT_TRUE(EnumDependentServicesW(base, SERVICE_INACTIVE, listed, needed, &needed, &count));
  EXPECT_EQ(0u, count);

  EXPECT_FALSE(ControlService(base, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(ERROR_DEPENDENT_SERVICES_RUNNING, GetLastError());
  ASSERT_TRUE(ControlService(top, SERVICE_CONTROL_STOP, &status)) << GetLastError();
  // The handler has returned: the service stops, or has already.
  EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
      << status.dwCurrentState;
  status = WaitForState(u"Top", SERVICE_STOPPED);
  EXPECT_EQ(static_cast<DWORD>(NO_ERROR), status.dwWin32ExitCode);

  // The manager's own end stops the rest, dependants first.
  EXPECT_EQ(0, StopManager());
  const auto stopped = Log();
  EXPECT_LT(IndexOf(stopped, "Middle stop"), IndexOf(stopped, "Base stop"));
  EXPECT_NE(stopped.size(), IndexOf(stopped, "Base stop"));
  CloseServiceHandle(top);
  CloseServiceHandle(base);
}

TEST_F(ServiceManagerFixture, ProcessesThatEndWithoutStoppingAreStoppedWithTheirExitStatus) {
  struct Case {
    const char16_t* name;
    const char* mode;
    bool sendStop;  // through ControlService first
    DWORD specificExitCode;
  } cases[] = {
      {u"Ignorer", "ignore", true, 128 + SIGKILL},  // killed once the kill timeout passed
      {u"Crasher", "crash", false, 128 + SIGSEGV},
      {u"Leaver", "exit", false, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    CreateTestService(c.name, c.mode);
    SC_HANDLE service = Open(c.name);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    SERVICE_STATUS status{};
    if (c.sendStop) {
      WaitForState(c.name, SERVICE_RUNNING);
      ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
      EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
    }
    status = WaitForState(c.name, SERVICE_STOPPED);
    EXPECT_EQ(ERROR_PROCESS_ABORTED, status.dwWin32ExitCode);
    EXPECT_EQ(c.specificExitCode, status.dwServiceSpecificExitCode);
    // Stopped is stopped: it starts again.
    EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    CloseServiceHandle(service);
  }
}

// A service that reported SERVICE_STOPPED has stopped, even while its process is still ending: a start asked for
// at once waits for that end instead of answering that the service runs.
TEST_F(ServiceManagerFixture, AServiceStartsAgainAsSoonAsItReportedItsStop) {
  CreateTestService(u"Lingerer", "linger");
  SC_HANDLE service = Open(u"Lingerer");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    WaitForState(u"Lingerer", SERVICE_RUNNING);
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    WaitForState(u"Lingerer", SERVICE_STOPPED);
  }
  EXPECT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  CloseServiceHandle(service);
}

TEST_F(ServiceManagerFixture, RefusalsCarryTheirCodes) {
  CreateTestService(u"Runner", "normal");
  CreateTestService(u"Idle", "normal");
  CreateTestService(u"Off", "normal", u"", SERVICE_DISABLED);
  CreateTestService(u"NeedsOff", "normal", u"Off");
  SC_HANDLE runner = Open(u"Runner");
  ASSERT_TRUE(StartServiceW(runner, 0, nullptr));
  WaitForState(u"Runner", SERVICE_RUNNING);

  SERVICE_STATUS status{};
  struct Case {
    const char* what;
    const char16_t* service;
    bool start;       // StartServiceW, else ControlService(control)
    DWORD control;
    DWORD error;
  } cases[] = {
      {"start a running one", u"Runner", true, 0, ERROR_SERVICE_ALREADY_RUNNING},
      {"start a disabled one", u"Off", true, 0, ERROR_SERVICE_DISABLED},
      {"start on a disabled dependency", u"NeedsOff", true, 0, ERROR_SERVICE_DEPENDENCY_FAIL},
      {"stop a stopped one", u"Idle", false, SERVICE_CONTROL_STOP, ERROR_SERVICE_NOT_ACTIVE},
      {"a control it does not accept", u"Runner", false, SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL},
      {"the manager's own control", u"Runner", false, SERVICE_CONTROL_SHUTDOWN, ERROR_INVALID_SERVICE_CONTROL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SC_HANDLE service = Open(c.service);
    ASSERT_NE(nullptr, service);
    const BOOL ok = c.start ? StartServiceW(service, 0, nullptr) : ControlService(service, c.control, &status);
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.error, GetLastError());
    CloseServiceHandle(service);
  }
  EXPECT_EQ(nullptr, Open(u"Nobody"));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  EXPECT_TRUE(ControlService(runner, SERVICE_CONTROL_INTERROGATE, &status)) << GetLastError();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
  CloseServiceHandle(runner);
  EXPECT_FALSE(CloseServiceHandle(runner));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(ServiceManagerFixture, AProgramThatIsNoServiceTimesOutOnStart) {
  SC_HANDLE service = CreateServiceW(scm_, u"NotAService", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, service);
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(ERROR_SERVICE_REQUEST_TIMEOUT, GetLastError());
  SERVICE_STATUS status{};
  ASSERT_TRUE(QueryServiceStatus(service, &status));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
  CloseServiceHandle(service);
}

TEST_F(ServiceManagerFixture, AutomaticServicesStartWithTheManager) {
  CreateTestService(u"AutoBase", "normal");
  CreateTestService(u"Auto", "normal", u"AutoBase", SERVICE_AUTO_START);
  CreateTestService(u"Manual", "normal");
  ASSERT_EQ(0, StopManager());
  StartManager();
  WaitForState(u"Auto", SERVICE_RUNNING);
  WaitForState(u"AutoBase", SERVICE_RUNNING);
  SERVICE_STATUS_PROCESS process{};
  DWORD needed = 0;
  SC_HANDLE manual = Open(u"Manual");
  ASSERT_TRUE(QueryServiceStatusEx(manual, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process),
                                   sizeof process, &needed));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), process.dwCurrentState);
  EXPECT_EQ(0u, process.dwProcessId);
  CloseServiceHandle(manual);
}

TEST_F(ServiceManagerFixture, ActivationStartsTheServiceAnAppIdNamesAndGivesItsProcess) {
  CreateTestService(u"ClassHost", "normal");
  HKEY appId = nullptr;
  ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\AppID\\{6A1B2C3D-0000-4000-8000-000000000001}",
                               0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &appId, nullptr));
  const std::u16string service = u"ClassHost";
  RegSetValueExW(appId, u"LocalService", 0, REG_SZ, reinterpret_cast<const BYTE*>(service.c_str()),
                 static_cast<DWORD>((service.size() + 1) * sizeof(char16_t)));
  RegCloseKey(appId);

  DWORD pid = 0;
  ASSERT_EQ(ERROR_SUCCESS, CvStartServiceForActivation(u"classhost", &pid));
  SC_HANDLE handle = Open(u"ClassHost");
  SERVICE_STATUS_PROCESS process{};
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceStatusEx(handle, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process),
                                   sizeof process, &needed));
  EXPECT_NE(0u, pid);
  EXPECT_EQ(process.dwProcessId, pid);
  DWORD again = 0;
  EXPECT_EQ(ERROR_SUCCESS, CvStartServiceForActivation(u"ClassHost", &again)) << "running already is success";
  EXPECT_EQ(pid, again);
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, CvStartServiceForActivation(u"Nobody", &again));
  CloseServiceHandle(handle);
}

// The manager has not reaped a service process that ended while a child of it still holds its control
// connection (as it has not in the moment between a process's end and its reaping). Activation waits that
// process out and names a fresh one; it never names a process that has ended.
TEST_F(ServiceManagerFixture, ActivationNamesAFreshProcessWhenTheOneItFindsHasEnded) {
  CreateTestService(u"Host", "leftover");
  DWORD ended = 0;
  ASSERT_EQ(ERROR_SUCCESS, CvStartServiceForActivation(u"Host", &ended));
  ASSERT_NE(0u, ended);
  WaitForState(u"Host", SERVICE_RUNNING);
  SC_HANDLE service = Open(u"Host");
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, 200, &status)) << GetLastError();  // the service's own: leave a child, end
  CloseServiceHandle(service);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!IsZombie(static_cast<pid_t>(ended)) && std::chrono::steady_clock::now() < deadline) usleep(10000);
  ASSERT_TRUE(IsZombie(static_cast<pid_t>(ended))) << "the first process did not end unreaped: " << ended;

  DWORD pid = 0;
  ASSERT_EQ(ERROR_SUCCESS, CvStartServiceForActivation(u"Host", &pid));
  EXPECT_NE(ended, pid);
  EXPECT_FALSE(IsZombie(static_cast<pid_t>(pid)));
  EXPECT_EQ(0, kill(static_cast<pid_t>(pid), 0));
  WaitForState(u"Host", SERVICE_RUNNING);
  SC_HANDLE handle = Open(u"Host");
  SERVICE_STATUS_PROCESS process{};
  DWORD needed = 0;
  ASSERT_TRUE(QueryServiceStatusEx(handle, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&process),
                                   sizeof process, &needed));
  EXPECT_EQ(pid, process.dwProcessId);
  CloseServiceHandle(handle);
}

TEST_F(ServiceManagerFixture, ServicesStopWhenTheirManagerDies) {
  CreateTestService(u"Orphan", "normal");
  SC_HANDLE service = Open(u"Orphan");
  ASSERT_TRUE(StartServiceW(service, 0, nullptr));
  WaitForState(u"Orphan", SERVICE_RUNNING);
  CloseServiceHandle(service);
  kill(manager_, SIGKILL);
  waitpid(manager_, nullptr, 0);
  manager_ = -1;
  // Nothing could control it any more: its dispatcher hands it STOP, and it stops as it would have then.
  for (int i = 0; i < 6000 && IndexOf(Log(), "Orphan stop") == Log().size(); ++i) usleep(10000);
  EXPECT_NE(Log().size(), IndexOf(Log(), "Orphan stop"));
}

// A second manager on a served root refuses at once and says in words which process serves the root.
TEST_F(ServiceManagerFixture, ASecondManagerOnAServedRootNamesTheManagerThatServesIt) {
  int error[2];
  ASSERT_EQ(0, pipe(error));
  const pid_t second = fork();
  if (second == 0) {
    dup2(error[1], STDERR_FILENO);
    close(error[0]);
    close(error[1]);
    execl(CV_SERVICE_MANAGER, CV_SERVICE_MANAGER, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(error[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(error[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(got));
  close(error[0]);
  int status = 0;
  ASSERT_EQ(second, waitpid(second, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << said;
  EXPECT_NE(std::string::npos, said.find(root_.path() + ": it is already served by the service manager process " +
                                         std::to_string(manager_)))
      << said;
  // The first still serves.
  SERVICE_STATUS_PROCESS ignored{};
  DWORD needed = 0;
  CreateTestService(u"Still", "normal");
  EXPECT_TRUE(QueryServiceStatusEx(Open(u"Still"), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&ignored),
                                   sizeof ignored, &needed))
      << GetLastError();
}

// The manager tells systemd it is ready only once its automatic services run; when one of them fails its start,
// it never does, says which service did not start and ends with status 2 (so a unit or scripts/serve fails rather
// than serving without it).
TEST_F(ServiceManagerFixture, ItIsReadyOnlyOnceItsAutomaticServicesRunAndFailsWhenOneDoesNot) {
  const struct Case {
    const char* mode;
    bool ready;
  } cases[] = {{"slow", true}, {"refuse", false}};
  constexpr auto kHangBound = std::chrono::seconds(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::u16string name = Utf8ToWide(std::string("Auto-") + c.mode);
    CreateTestService(name, c.mode, u"", SERVICE_AUTO_START);
    ASSERT_EQ(0, StopManager());
    const std::string socketPath = root_.path() + "/notify-" + c.mode;
    const int notify = NotifySocket(socketPath);
    ASSERT_GE(notify, 0);
    int error[2];
    ASSERT_EQ(0, pipe(error));
    const pid_t manager = fork();
    if (manager == 0) {
      dup2(error[1], STDERR_FILENO);
      close(error[0]);
      close(error[1]);
      setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
      execl(CV_SERVICE_MANAGER, CV_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(error[1]);
    NotifiedRun run;
    bool ended = false;
    while (!ended) {
      pollfd fds[] = {{notify, POLLIN, 0}, {error[0], POLLIN, 0}};
      ASSERT_GT(poll(fds, 2, static_cast<int>(std::chrono::milliseconds(kHangBound).count())), 0) << run.said;
      char buffer[512];
      if (fds[0].revents & POLLIN) {
        const ssize_t got = recv(notify, buffer, sizeof buffer, 0);
        run.notified.emplace_back(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (run.notified.back() == "READY=1") {
          run.logWhenReady = Log();
          kill(manager, SIGTERM);
        }
      } else {
        const ssize_t got = read(error[0], buffer, sizeof buffer);
        if (got > 0) run.said.append(buffer, static_cast<size_t>(got));
        ended = got <= 0;
      }
    }
    close(error[0]);
    close(notify);
    waitpid(manager, &run.status, 0);
    const bool notifiedReady =
        std::find(run.notified.begin(), run.notified.end(), "READY=1") != run.notified.end();
    EXPECT_EQ(c.ready, notifiedReady) << run.said;
    if (c.ready) {
      EXPECT_NE(run.logWhenReady.size(), IndexOf(run.logWhenReady, WideToUtf8(name) + " running")) << run.said;
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.said;
    } else {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << run.said;
      EXPECT_NE(std::string::npos, run.said.find("the automatic service(s) " + WideToUtf8(name) + " did not start"))
          << run.said;
    }
    // The next case's manager (the failing case comes last: no manager would serve with its service).
    if (c.ready) StartManager();
  }
}
