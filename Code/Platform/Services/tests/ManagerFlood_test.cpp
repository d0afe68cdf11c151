// The manager's socket is open to every local account: connections that connect and then say nothing, more
// of them than the manager's file table holds, must neither shut out the next caller nor cost a thread each.
#include "ServiceManagerFixture.h"

#include <Registry/Registry.h>
#include <TestSupport/ConnectionFlood.h>

#include <Base/StateRoot.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t kFlood = 2000;

void SetControlNumber(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control", 0, nullptr, 0,
                               KEY_ALL_ACCESS, nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

std::string ManagerSocket() {
  std::string run;
  EXPECT_EQ(0u, CvStateDir("run", &run));
  return run + "/svcctl";
}

int Threads(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

class ManagerFloodTest : public ServiceManagerFixture {
 protected:
  // Restarts the manager with a request timeout and the file limit of a default account.
  void Restart(DWORD requestTimeoutMs) {
    StopManager();
    SetControlNumber(u"ServiceManagerRequestTimeout", requestTimeoutMs);
    fileLimit_ = 1024;
    StartManager();
  }
};

TEST_F(ManagerFloodTest, IdleConnectionsNeitherShutOutCallersNorHoldThreads) {
  if (!ConnectionFlood::RoomFor(kFlood)) GTEST_SKIP() << "this process cannot hold the flood";
  Restart(60000);  // no waiting connection times out during the test: the bounds alone must make room
  CreateTestService(u"Flooded", "normal");
  ConnectionFlood flood;
  EXPECT_GT(flood.ToPath(ManagerSocket(), kFlood), 1024u);
  // The next caller is answered while the flood still holds its connections.
  auto answered = std::async(std::launch::async, [this] {
    SC_HANDLE service = Open(u"Flooded");
    SERVICE_STATUS status{};
    const bool queried = service && QueryServiceStatus(service, &status);
    if (service) CloseServiceHandle(service);
    return queried ? status.dwCurrentState : 0;
  });
  if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    StopManager();  // lets the caller's connection end
    FAIL() << "the manager did not answer";
  }
  EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), answered.get());
  EXPECT_LT(Threads(manager_), 64);
}

TEST_F(ManagerFloodTest, AConnectionThatSendsNoRequestIsClosed) {
  Restart(100);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = ManagerSocket();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  const timeval bound{60, 0};  // against hangs, not a measure
  ASSERT_EQ(0, setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound));
  char byte = 0;
  EXPECT_EQ(0, recv(fd, &byte, 1, 0)) << "the manager kept the connection";
  close(fd);
}

}  // namespace
