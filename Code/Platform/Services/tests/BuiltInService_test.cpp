// The built-in "LanmanServer": present on a fresh root without a process and running, stopped and started by an
// administrator only, its state kept across managers, its configuration the platform's own.
#include "ServiceManagerFixture.h"

#include <TestSupport/TestAccountIds.h>

#include <chrono>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char16_t* kServer = u"LanmanServer";

SERVICE_STATUS_PROCESS StatusOf(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                   sizeof status, &needed))
      << GetLastError();
  return status;
}

// In a child process that runs as an account of no administrator: the last error of a start (or of a control),
// 255 when the child could not become that account.
int LastErrorAsAnotherAccount(SC_HANDLE service, bool start, DWORD control) {
  const pid_t child = fork();
  if (child == 0) {
    const uid_t uid = CvTestAccountId(0);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(255);
    SERVICE_STATUS status{};
    const BOOL ok = start ? StartServiceW(service, 0, nullptr) : ControlService(service, control, &status);
    _exit(ok ? 0 : static_cast<int>(GetLastError() & 0xFF));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(ServiceManagerFixture, TheBuiltInServerRunsWithoutProcessAndKeepsItsStateAcrossManagers) {
  SC_HANDLE server = Open(u"lanmanserver");
  ASSERT_NE(nullptr, server) << GetLastError();
  SERVICE_STATUS_PROCESS status = StatusOf(server);
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), status.dwCurrentState);
  EXPECT_EQ(SERVICE_ACCEPT_STOP, status.dwControlsAccepted);
  EXPECT_EQ(0u, status.dwProcessId);
  EXPECT_EQ(SERVICE_RUNS_IN_SYSTEM_PROCESS, status.dwServiceFlags);
  std::vector<BYTE> buffer(1024);
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigW(server, config, static_cast<DWORD>(buffer.size()), &needed)) << GetLastError();
  EXPECT_EQ(SERVICE_AUTO_START, config->dwStartType);
  EXPECT_EQ(u"", std::u16string(config->lpBinaryPathName));

  // Each manager finds it as the last one left it.
  for (const DWORD state : {SERVICE_STOPPED, SERVICE_RUNNING}) {
    SCOPED_TRACE(state);
    SERVICE_STATUS reported{};
    ASSERT_TRUE(state == SERVICE_STOPPED ? ControlService(server, SERVICE_CONTROL_STOP, &reported)
                                         : StartServiceW(server, 0, nullptr))
        << GetLastError();
    EXPECT_EQ(state, StatusOf(server).dwCurrentState);
    CloseServiceHandle(server);
    CloseServiceHandle(scm_);
    scm_ = nullptr;
    ASSERT_EQ(0, StopManager());
    StartManager();
    server = Open(kServer);
    EXPECT_EQ(state, StatusOf(server).dwCurrentState);
  }
  CloseServiceHandle(server);
}

TEST_F(ServiceManagerFixture, TheBuiltInServerRefusesWhatItCannotDo) {
  CreateTestService(u"ServerUser", "normal", kServer);
  SC_HANDLE server = Open(kServer);
  SC_HANDLE user = Open(u"ServerUser");
  ASSERT_TRUE(server && user);
  ASSERT_TRUE(StartServiceW(user, 0, nullptr)) << GetLastError();
  WaitForState(u"ServerUser", SERVICE_RUNNING);
  SERVICE_STATUS status{};
  const struct Case {
    const char* what;
    BOOL (*call)(SC_HANDLE server, SERVICE_STATUS* status);
    DWORD error;
  } cases[] = {
      {"start while it runs", [](SC_HANDLE s, SERVICE_STATUS*) { return StartServiceW(s, 0, nullptr); },
       ERROR_SERVICE_ALREADY_RUNNING},
      {"pause", [](SC_HANDLE s, SERVICE_STATUS* st) { return ControlService(s, SERVICE_CONTROL_PAUSE, st); },
       ERROR_INVALID_SERVICE_CONTROL},
      {"stop under a running dependant",
       [](SC_HANDLE s, SERVICE_STATUS* st) { return ControlService(s, SERVICE_CONTROL_STOP, st); },
       ERROR_DEPENDENT_SERVICES_RUNNING},
      {"delete", [](SC_HANDLE s, SERVICE_STATUS*) { return DeleteService(s); }, ERROR_ACCESS_DENIED},
      {"change", [](SC_HANDLE s, SERVICE_STATUS*) {
         return ChangeServiceConfigW(s, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, u"/bin/true",
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call(server, &status));
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), StatusOf(server).dwCurrentState);
  }
  EXPECT_EQ(nullptr, CreateServiceW(scm_, u"LANMANSERVER", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_SERVICE_EXISTS, GetLastError());

  // Once its dependant stopped it stops; stopped, it is started again for the dependant.
  ASSERT_TRUE(ControlService(user, SERVICE_CONTROL_STOP, &status));
  WaitForState(u"ServerUser", SERVICE_STOPPED);
  // The dependant counts as running until its process is gone as well (a bound against hangs, not a timing).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  BOOL stopped = FALSE;
  while (!(stopped = ControlService(server, SERVICE_CONTROL_STOP, &status)) &&
         GetLastError() == ERROR_DEPENDENT_SERVICES_RUNNING && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(stopped) << GetLastError();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), status.dwCurrentState);
  EXPECT_FALSE(ControlService(server, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(ERROR_SERVICE_NOT_ACTIVE, GetLastError());
  ASSERT_TRUE(StartServiceW(user, 0, nullptr)) << GetLastError();
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), StatusOf(server).dwCurrentState);
  CloseServiceHandle(user);
  CloseServiceHandle(server);
}

// Another account may look at it but neither stop it nor start it.
TEST_F(ServiceManagerFixture, OnlyAnAdministratorStopsOrStartsTheBuiltInServer) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
  // The root as an installation lays it out: passable by every account, as run/ is.
  ASSERT_EQ(0, chmod(root_.path().c_str(), 0711));
  SC_HANDLE server = Open(kServer);
  ASSERT_NE(nullptr, server);
  SERVICE_STATUS status{};
  EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), LastErrorAsAnotherAccount(server, false, SERVICE_CONTROL_STOP));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_RUNNING), StatusOf(server).dwCurrentState);
  ASSERT_TRUE(ControlService(server, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(static_cast<int>(ERROR_ACCESS_DENIED), LastErrorAsAnotherAccount(server, true, 0));
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), StatusOf(server).dwCurrentState);
  CloseServiceHandle(server);
}
