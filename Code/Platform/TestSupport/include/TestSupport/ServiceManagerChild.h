// The platform's service manager as a child process of the test, on the current state root: started and waited
// for until it answers, asked about a service's process, and ended with SIGTERM. The bounds only end a hang; they
// are not measured times. Header only; its users link the services library.
#pragma once

#include <Services/Services.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class CvServiceManagerChild {
 public:
  using Bound = std::chrono::steady_clock::duration;

  CvServiceManagerChild() = default;
  CvServiceManagerChild(const CvServiceManagerChild&) = delete;
  CvServiceManagerChild& operator=(const CvServiceManagerChild&) = delete;
  ~CvServiceManagerChild() { Stop(); }

  // Starts the manager program and opens it for all access once it answers; a failure is the test's (use with
  // ASSERT_NO_FATAL_FAILURE).
  void Start(const char* program, Bound bound) {
    pid_ = fork();
    if (pid_ == 0) {
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!(scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Closes the handle and ends the manager, when they are there.
  void Stop() {
    if (scm_) CloseServiceHandle(scm_);
    scm_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  SC_HANDLE handle() const { return scm_; }

  // The process of service while the manager reports it running; 0 otherwise.
  DWORD ServicePid(const char16_t* service) const {
    SC_HANDLE opened = OpenServiceW(scm_, service, SERVICE_QUERY_STATUS);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (opened) {
      QueryServiceStatusEx(opened, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status, &needed);
      CloseServiceHandle(opened);
    }
    return status.dwCurrentState == SERVICE_RUNNING ? status.dwProcessId : 0;
  }

  // Polls the manager until it has seen service's process end; false when the bound passed first.
  bool WaitUntilStopped(const char16_t* service, Bound bound) const {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      SC_HANDLE opened = OpenServiceW(scm_, service, SERVICE_QUERY_STATUS);
      SERVICE_STATUS status{};
      const bool stopped = opened && QueryServiceStatus(opened, &status) && status.dwCurrentState == SERVICE_STOPPED;
      if (opened) CloseServiceHandle(opened);
      if (stopped) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  SC_HANDLE scm_ = nullptr;
};
