#include "ScheduleServiceRun.h"

#include <TestSupport/LoggedProcess.h>
#include <TestSupport/TestComputer.h>

#include <Base/Utf.h>
#include <Modules/Modules.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

void ScheduleServiceRun::Start(const std::string& rootPath) {
  ASSERT_NO_FATAL_FAILURE(Register(rootPath));
  ASSERT_NO_FATAL_FAILURE(StartServices());
}

void ScheduleServiceRun::Register(const std::string& rootPath) {
  module_ = LoadLibraryW(Utf8ToWide(MGMTSNAP_SCHED_MODULE).c_str());
  ASSERT_NE(nullptr, module_);
  auto registerServer =
      reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(module_, "DllRegisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_EQ(S_OK, registerServer());
  std::ofstream(rootPath + "/accounts", std::ios::app)
      << "user:runner:" << geteuid() << ":" << getegid() << ":Runner:" << CvTestPasswordHash("right password") << "\n";
}

void ScheduleServiceRun::StartServices() {
  ASSERT_NO_FATAL_FAILURE(services_.Start());
  ASSERT_EQ(0, CvLoggedProcess(MGMTSNAP_SCHEDULE_SERVICE, {"-register"}).EndWith(0));
}

void ScheduleServiceRun::Stop() {
  if (services_.handle()) {
    if (SC_HANDLE service = OpenServiceW(services_.handle(), u"Schedule", SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status{};
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      CloseServiceHandle(service);
    }
  }
  services_.Stop();
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

std::vector<std::string> ScheduleServiceRun::TaskFiles(const std::string& rootPath) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(rootPath + "/tasks", ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
