#include "ServiceManagerFixture.h"

#include <Base/Utf.h>
#include <Registry/Registry.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string_view>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr auto kHangBound = std::chrono::seconds(60);

void SetControlValue(const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace

void ServiceManagerFixture::SetUp() {
  unsetenv("NOTIFY_SOCKET");
  // A short kill timeout keeps the tests of services that ignore STOP short; its length is not what they check.
  SetControlValue(u"WaitToKillServiceTimeout", u"300");
  StartManager();
}

void ServiceManagerFixture::TearDown() {
  if (scm_) CloseServiceHandle(scm_);
  if (manager_ > 0) StopManager();
}

void ServiceManagerFixture::StartManager() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (managerPath_.empty() || std::string_view(*entry).rfind("PATH=", 0) != 0) environment.emplace_back(*entry);
  }
  if (!managerPath_.empty()) environment.push_back("PATH=" + managerPath_);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  manager_ = fork();
  if (manager_ == 0) {
    const rlimit files{fileLimit_, fileLimit_};
    if (fileLimit_ != 0 && setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(126);
    const char* argv[] = {CV_SERVICE_MANAGER, nullptr};
    execve(CV_SERVICE_MANAGER, const_cast<char**>(argv), envp.data());
    _exit(127);
  }
  ASSERT_GT(manager_, 0);
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (!(scm_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
    ASSERT_EQ(RPC_S_SERVER_UNAVAILABLE, GetLastError());
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the manager did not answer";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ServiceManagerFixture::StopManager() {
  kill(manager_, SIGTERM);
  int status = 0;
  waitpid(manager_, &status, 0);
  manager_ = -1;
  return status;
}

void ServiceManagerFixture::CreateTestService(const std::u16string& name, const char* mode,
                                              const std::u16string& dependencies, DWORD startType) {
  const std::u16string command = Utf8ToWide(std::string(CV_TEST_SERVICE) + " " + mode);
  std::u16string dependList = dependencies;
  dependList.push_back(u'\0');
  SC_HANDLE service = CreateServiceW(scm_, name.c_str(), nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     startType, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                     dependencies.empty() ? nullptr : dependList.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, service) << GetLastError();
  CloseServiceHandle(service);
}

SC_HANDLE ServiceManagerFixture::Open(const std::u16string& name) {
  return OpenServiceW(scm_, name.c_str(), SERVICE_ALL_ACCESS);
}

SERVICE_STATUS ServiceManagerFixture::WaitForState(const std::u16string& name, DWORD state) {
  SC_HANDLE service = Open(name);
  SERVICE_STATUS status{};
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != state &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CloseServiceHandle(service);
  EXPECT_EQ(state, status.dwCurrentState) << WideToUtf8(name);
  return status;
}

std::vector<std::string> ServiceManagerFixture::Log() {
  std::vector<std::string> lines;
  std::ifstream file(root_.path() + "/services.log");
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}
