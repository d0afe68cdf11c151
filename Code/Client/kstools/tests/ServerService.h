// The built-in server service of the test's state root, started or stopped as an administrator does it: through a
// service manager run for the call.
#pragma once

#include <Services/Services.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

// Starts or stops the built-in server service under a service manager run for the call; the call's success.
inline bool SetServer(bool running) {
  unsetenv("NOTIFY_SOCKET");
  const pid_t manager = fork();
  if (manager == 0) {
    execl(KSTOOLS_SERVICE_MANAGER, KSTOOLS_SERVICE_MANAGER, static_cast<char*>(nullptr));
    _exit(127);
  }
  // A bound against hangs, not a measured time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  SC_HANDLE scm = nullptr;
  while (!(scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  SC_HANDLE server = scm ? OpenServiceW(scm, u"LanmanServer", SERVICE_ALL_ACCESS) : nullptr;
  SERVICE_STATUS status{};
  const bool done = server && (running ? StartServiceW(server, 0, nullptr)
                                       : ControlService(server, SERVICE_CONTROL_STOP, &status));
  if (server) CloseServiceHandle(server);
  if (scm) CloseServiceHandle(scm);
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
  return done;
}
