// The platform's scheduler on the test's state root: its class registered, the service manager running and the
// "Schedule" service registered with it (started by whoever needs it, as on a computer where it is installed), and
// an account "runner" with the password "right password" that work items may run under.
#pragma once

#include "ServiceManagerRun.h"

#include <Base/Types.h>

#include <string>
#include <vector>

class ScheduleServiceRun {
 public:
  ~ScheduleServiceRun() { Stop(); }
  // rootPath: the test's state root. A failure is the test's (use with ASSERT_NO_FATAL_FAILURE).
  void Start(const std::string& rootPath);
  // Start in two steps, for a test that first meets a computer without the service manager: the scheduler's
  // class and the account, then the manager with the "Schedule" service.
  void Register(const std::string& rootPath);
  void StartServices();
  // Stops the "Schedule" service when it runs, then the manager.
  void Stop();
  // The files of the work items on the state root at rootPath, sorted.
  static std::vector<std::string> TaskFiles(const std::string& rootPath);

 private:
  ServiceManagerRun services_;
  HMODULE module_ = nullptr;
};
