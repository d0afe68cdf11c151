// The platform's service manager as a process on the test's state root, opened for all access.
#pragma once

#include <Services/Services.h>
#include <TestSupport/LoggedProcess.h>

#include <memory>

class ServiceManagerRun {
 public:
  ~ServiceManagerRun() { Stop(); }
  // Starts the manager and waits for its readiness; a failure is the test's (use with ASSERT_NO_FATAL_FAILURE).
  void Start();
  void Stop();
  SC_HANDLE handle() const { return scm_; }

 private:
  std::unique_ptr<CvLoggedProcess> manager_;
  SC_HANDLE scm_ = nullptr;
};
