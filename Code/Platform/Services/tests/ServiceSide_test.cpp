// The service side without a manager: a program not started as a service, one started by systemd (a datagram
// socket of the test's own standing in for it), and clients with no manager to reach.
#include <Services/Services.h>

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void NoServiceMain(DWORD, LPWSTR*) {}

// Receives one notification datagram (blocking).
std::string ReceiveNotification(int fd) {
  char buffer[256];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TEST(ServiceSide, WithoutAManagerTheDispatcherCannotConnect) {
  CvTempStateRoot root;
  unsetenv("NOTIFY_SOCKET");
  char16_t name[] = u"Lonely";
  const SERVICE_TABLE_ENTRYW table[] = {{name, NoServiceMain}, {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT, GetLastError());
  EXPECT_EQ(nullptr, RegisterServiceCtrlHandlerExW(name, nullptr, nullptr));
  EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());
  SERVICE_STATUS status{};
  EXPECT_FALSE(SetServiceStatus(nullptr, &status));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(ServiceSide, UnderSystemdItReportsReadinessAndStopsOnSigterm) {
  CvTempStateRoot root;
  const std::string path = root.path() + "/notify";
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  const pid_t service = fork();
  if (service == 0) {
    setenv("NOTIFY_SOCKET", path.c_str(), 1);
    execl(CV_TEST_SERVICE, CV_TEST_SERVICE, "normal", static_cast<char*>(nullptr));
    _exit(127);
  }
  EXPECT_EQ("READY=1", ReceiveNotification(fd));
  kill(service, SIGTERM);
  EXPECT_EQ("STOPPING=1", ReceiveNotification(fd));
  int status = 0;
  waitpid(service, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  close(fd);
}

// This computer's manager, not running, is unavailable. Another computer's is reached through the remote layer,
// which the call loads in a program that does not link it: with no login stored for that computer, it is refused
// before anything is sent.
TEST(ServiceSide, ClientsWithoutAManagerGetServerUnavailableAndAnotherComputerWithoutALoginIsRefused) {
  CvTempStateRoot root;
  struct Case {
    const char16_t* machine;
    DWORD error;
  } cases[] = {{nullptr, RPC_S_SERVER_UNAVAILABLE}, {u"SOMEWHERE-ELSE", ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, OpenSCManagerW(c.machine, nullptr, SC_MANAGER_CONNECT));
    EXPECT_EQ(c.error, GetLastError());
  }
}
