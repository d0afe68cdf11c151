// A service manager daemon on a temporary state root, and the tests' own service program registered in it.
#pragma once

#include <Services/Services.h>

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

class ServiceManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts cvsvcmgr and waits until it answers; the manager's own registry settings are written first.
  void StartManager();
  // SIGTERM, then waits for it to end; its exit status.
  int StopManager();

  // Registers the test service program in `mode` (see service/TestService.cpp) through CreateServiceW.
  void CreateTestService(const std::u16string& name, const char* mode, const std::u16string& dependencies = u"",
                         DWORD startType = SERVICE_DEMAND_START);
  SC_HANDLE Open(const std::u16string& name);
  // Polls the manager until the service is in state (a bound against hangs, not a measured time).
  SERVICE_STATUS WaitForState(const std::u16string& name, DWORD state);
  // The lines of services.log, "<name> start" / "<name> stop", in the order the services wrote them.
  std::vector<std::string> Log();

  CvTempStateRoot root_;
  // The manager's file limit when not 0 (set in its process before it starts).
  unsigned long fileLimit_ = 0;
  // The manager's PATH when not empty (given to it in place of this process's).
  std::string managerPath_;
  pid_t manager_ = -1;
  SC_HANDLE scm_ = nullptr;
};
