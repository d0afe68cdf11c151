#include "ServiceManagerRun.h"

#include <KsTools/KsToolsUtilities.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

void ServiceManagerRun::Start() {
  unsetenv("NOTIFY_SOCKET");
  // The manager writes its readiness line to its error output, which goes with its output to the test.
  manager_ = std::make_unique<CvLoggedProcess>(
      "/bin/sh", std::vector<std::string>{"-c", "exec \"$0\" 2>&1", MGMTSNAP_SERVICE_MANAGER});
  ASSERT_TRUE(manager_->ReadLinesUntil("cvsvcmgr: ready on")) << manager_->Log();
  ASSERT_EQ(S_OK, KsToolsOpenServiceManager(nullptr, &scm_, SC_MANAGER_ALL_ACCESS));
}

void ServiceManagerRun::Stop() {
  if (scm_) CloseServiceHandle(scm_);
  scm_ = nullptr;
  manager_.reset();
}
