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
  // Stops the "Schedule" service when it runs, then the manager.
  void Stop();
  // The files of the work items on the state root at rootPath, sorted.
  static std::vector<std::string> TaskFiles(const std::string& rootPath);

 private:
  ServiceManagerRun services_;
  HMODULE module_ = nullptr;
};
