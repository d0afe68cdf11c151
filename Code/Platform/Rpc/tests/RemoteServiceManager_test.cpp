// Another computer's service manager with real processes: the other computer (a second state root whose sample
// server listens with TLS on a loopback address) runs its own manager with two services of its own; this
// computer runs none. OpenSCManagerW names that computer and the calls reach its manager with the login the
// user stored for it: any of its accounts may query, only its administrators may change, start and stop, with
// the codes its manager gives a local caller. A raw peer cannot make the manager do what no client call asks.
#include "OtherComputer.h"
#include "RemoteWire.capnp.h"
#include "StoredCredentials.h"
#include "WireText.h"

#include <Rpc/Rpc.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Registry/Registry.h>
#include <Services/Services.h>
#include <TestSupport/TestComputer.h>

#include <capnp/ez-rpc.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sample::kOtherName;

constexpr char16_t kPassword[] = u"wonder land";
constexpr auto kHangBound = std::chrono::seconds(60);

// The other computer with its own service manager: "Echo" and "EchoUser", which depends on it (both the tests'
// service program, stopped until a test starts them).
class OtherServices {
 public:
  explicit OtherServices(sample::OtherComputer& other) : other_(other) {}
  ~OtherServices() {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
  }

  // Starts the manager on the other computer's root and registers its services there.
  void Start() {
    const std::string client = std::getenv("CORVANA_ROOT");
    manager_ = fork();
    if (manager_ == 0) {
      setenv("CORVANA_ROOT", other_.root().c_str(), 1);
      execl(CV_SERVICE_MANAGER, CV_SERVICE_MANAGER, static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(manager_, 0);
    setenv("CORVANA_ROOT", other_.root().c_str(), 1);
    Register();
    setenv("CORVANA_ROOT", client.c_str(), 1);
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream file(other_.root() + "/services.log");
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

 private:
  void Register() {
    SC_HANDLE scm = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!(scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other computer's manager did not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::u16string command = Utf8ToWide(std::string(CV_TEST_SERVICE) + " normal");
    const std::u16string dependencies(u"Echo\0", 6);
    for (const auto& [name, display, depends] :
         {std::tuple{u"Echo", u"Echo of B", static_cast<const char16_t*>(nullptr)},
          std::tuple{u"EchoUser", u"User of the echo", dependencies.c_str()}}) {
      SC_HANDLE service = CreateServiceW(scm, name, display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                                         nullptr, depends, nullptr, nullptr);
      ASSERT_NE(nullptr, service) << GetLastError();
      CloseServiceHandle(service);
    }
    CloseServiceHandle(scm);
  }

  sample::OtherComputer& other_;
  pid_t manager_ = -1;
};

// The last error of a call that failed, ERROR_SUCCESS after one that did not.
DWORD Outcome(bool succeeded) { return succeeded ? ERROR_SUCCESS : GetLastError(); }

// Polls service on manager until it is in state (a bound against hangs, not a measured time).
DWORD WaitForState(SC_HANDLE scm, const char16_t* name, DWORD state) {
  SC_HANDLE service = OpenServiceW(scm, name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (service && QueryServiceStatus(service, &status) && status.dwCurrentState != state &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CloseServiceHandle(service);
  return status.dwCurrentState;
}

bool Stop(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return ControlService(service, SERVICE_CONTROL_STOP, &status);
}

// op on the named service of manager: the outcome of the call it makes.
DWORD OnService(SC_HANDLE scm, const char16_t* name, const std::function<bool(SC_HANDLE)>& op) {
  SC_HANDLE service = OpenServiceW(scm, name, SERVICE_ALL_ACCESS);
  if (!service) return GetLastError();
  const DWORD outcome = Outcome(op(service));
  CloseServiceHandle(service);
  return outcome;
}

// overUnixSocket: the other computer listens on a Unix socket, which a raw peer reaches without TLS.
template <bool overUnixSocket>
class OtherServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CvRpcLoaded());
    ASSERT_TRUE(other_.ok()) << "the other computer did not start listening";
    ASSERT_NO_FATAL_FAILURE(services_.Start());
  }

  void Store(const std::u16string& user, const std::u16string& password) {
    ASSERT_TRUE(StoredCredentials::Write(kOtherName, StoredCredentials{user, u"VaultB", password}));
  }

  CvTempStateRoot root_;
  sample::OtherComputer other_{overUnixSocket};
  OtherServices services_{other_};
};

using RemoteServiceManagerTest = OtherServicesTest<false>;
using RawServicePeerTest = OtherServicesTest<true>;

TEST_F(RemoteServiceManagerTest, AnyAccountQueriesAndOnlyAnAdministratorChanges) {
  struct Operation {
    const char* what;
    std::function<DWORD(SC_HANDLE)> run;
    DWORD administrator, ordinary;
  };
  const std::vector<Operation> operations = {
      {"query the status", [](SC_HANDLE scm) {
         return OnService(scm, u"Echo", [](SC_HANDLE service) {
           SERVICE_STATUS status{};
           return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
         });
       }, ERROR_SUCCESS, ERROR_SUCCESS},
      {"read the configuration, first into a block too small", [](SC_HANDLE scm) {
         return OnService(scm, u"EchoUser", [](SC_HANDLE service) {
           DWORD needed = 0;
           std::vector<BYTE> block(16);
           auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
           if (QueryServiceConfigW(service, config, 16, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
             return false;
           }
           block.resize(needed);
           config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
           return QueryServiceConfigW(service, config, needed, &needed) &&
                  config->dwStartType == SERVICE_DEMAND_START &&
                  std::u16string(config->lpDependencies) == u"Echo";
         });
       }, ERROR_SUCCESS, ERROR_SUCCESS},
      {"read the display name", [](SC_HANDLE scm) {
         char16_t name[64];
         DWORD chars = 64;
         return Outcome(GetServiceDisplayNameW(scm, u"Echo", name, &chars) &&
                        std::u16string(name) == u"Echo of B");
       }, ERROR_SUCCESS, ERROR_SUCCESS},
      {"open a service that does not exist", [](SC_HANDLE scm) {
         return OnService(scm, u"Nowhere", [](SC_HANDLE) { return true; });
       }, ERROR_SERVICE_DOES_NOT_EXIST, ERROR_SERVICE_DOES_NOT_EXIST},
      {"stop a service that is not running", [](SC_HANDLE scm) {
         return OnService(scm, u"Echo", Stop);
       }, ERROR_SERVICE_NOT_ACTIVE, ERROR_ACCESS_DENIED},
      {"change the start type and display name", [](SC_HANDLE scm) {
         return OnService(scm, u"Echo", [](SC_HANDLE service) {
           return ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, u"Echo of VaultB");
         });
       }, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"start the dependant (and so its dependency)", [](SC_HANDLE scm) {
         return OnService(scm, u"EchoUser", [](SC_HANDLE service) { return StartServiceW(service, 0, nullptr); });
       }, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {"start it again", [](SC_HANDLE scm) {
         return OnService(scm, u"EchoUser", [](SC_HANDLE service) { return StartServiceW(service, 0, nullptr); });
       }, ERROR_SERVICE_ALREADY_RUNNING, ERROR_ACCESS_DENIED},
      {"list the running dependants", [](SC_HANDLE scm) {
         return OnService(scm, u"Echo", [](SC_HANDLE service) {
           // Running for the administrator, who started it; not yet for the ordinary account.
           DWORD needed = 0, count = 0;
           std::vector<BYTE> block(1024);
           auto* listed = reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.data());
           if (!EnumDependentServicesW(service, SERVICE_ACTIVE, listed, 1024, &needed, &count)) return false;
           return count == 0 || (count == 1 && std::u16string(listed[0].lpServiceName) == u"EchoUser" &&
                                 listed[0].ServiceStatus.dwCurrentState != SERVICE_STOPPED);
         });
       }, ERROR_SUCCESS, ERROR_SUCCESS},
      {"stop a service whose dependant runs", [](SC_HANDLE scm) {
         return OnService(scm, u"Echo", Stop);
       }, ERROR_DEPENDENT_SERVICES_RUNNING, ERROR_ACCESS_DENIED},
      {"stop the dependant, then the service", [](SC_HANDLE scm) {
         const DWORD first = OnService(scm, u"EchoUser", Stop);
         if (first != ERROR_SUCCESS) return first;
         if (WaitForState(scm, u"EchoUser", SERVICE_STOPPED) != SERVICE_STOPPED) return DWORD{ERROR_TIMEOUT};
         const DWORD second = OnService(scm, u"Echo", Stop);
         if (second != ERROR_SUCCESS) return second;
         // Stopped, not only asked to stop: the services' log is read once the table has run.
         if (WaitForState(scm, u"Echo", SERVICE_STOPPED) != SERVICE_STOPPED) return DWORD{ERROR_TIMEOUT};
         return DWORD{ERROR_SUCCESS};
       }, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
  };
  // The ordinary account first: it changes nothing, so the administrator then meets the services as they were.
  for (const auto& [user, administrator] : {std::pair{u"alice", false}, std::pair{u"dave", true}}) {
    SCOPED_TRACE(WideToUtf8(user));
    ASSERT_NO_FATAL_FAILURE(Store(user, kPassword));
    SC_HANDLE scm = OpenSCManagerW(u"\\\\VaultB", nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, scm) << GetLastError();
    for (const Operation& operation : operations) {
      SCOPED_TRACE(operation.what);
      EXPECT_EQ(administrator ? operation.administrator : operation.ordinary, operation.run(scm));
    }
    EXPECT_TRUE(CloseServiceHandle(scm));
    EXPECT_FALSE(CloseServiceHandle(scm));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  // The services ran on the other computer, as the other computer's configuration now says.
  const std::vector<std::string> ran = {"Echo start", "EchoUser start", "EchoUser stop", "Echo stop"};
  EXPECT_EQ(ran, services_.Log());
  ASSERT_NO_FATAL_FAILURE(Store(u"alice", kPassword));
  SC_HANDLE scm = OpenSCManagerW(u"VaultB", nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(nullptr, scm) << GetLastError();
  char16_t name[64];
  DWORD chars = 64;
  ASSERT_TRUE(GetServiceDisplayNameW(scm, u"Echo", name, &chars));
  EXPECT_EQ(u"Echo of VaultB", std::u16string(name));
  CloseServiceHandle(scm);
  // This computer runs no manager at all.
  EXPECT_EQ(nullptr, OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  EXPECT_EQ(static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE), GetLastError());
}

TEST_F(RemoteServiceManagerTest, RefusedOrUnreachableComputersGiveNoManager) {
  ASSERT_TRUE(CvSetMachineString(u"SOFTWARE\\Corvana\\Computers\\Ghost", u"Endpoint",
                                 other_.root() + "/nobody.sock"));
  struct Case {
    const char* what;
    const char16_t* computer;
    const char16_t* user;  // stored for the computer; null: none stored
    const char16_t* password;
    DWORD expected;
  };
  const Case cases[] = {
      {"no credentials stored", u"VaultB", nullptr, nullptr, ERROR_ACCESS_DENIED},
      {"a wrong password", u"VaultB", u"dave", u"wonder", ERROR_ACCESS_DENIED},
      {"an account that is locked", u"VaultB", u"carol", kPassword, ERROR_ACCESS_DENIED},
      {"a computer nobody listens for", u"Ghost", u"dave", kPassword, RPC_S_SERVER_UNAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.user) {
      ASSERT_TRUE(StoredCredentials::Write(c.computer, StoredCredentials{c.user, u"VaultB", c.password}));
    }
    EXPECT_EQ(nullptr, OpenSCManagerW(c.computer, nullptr, SC_MANAGER_CONNECT));
    EXPECT_EQ(c.expected, GetLastError());
  }
}

// An account locked on the other computer while its manager stays open is refused at its next call there.
TEST_F(RemoteServiceManagerTest, AnAccountLockedWhileConnectedIsRefusedAtItsNextCall) {
  ASSERT_NO_FATAL_FAILURE(Store(u"alice", kPassword));
  SC_HANDLE scm = OpenSCManagerW(u"VaultB", nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(nullptr, scm) << GetLastError();
  auto readName = [&] {
    char16_t name[64];
    DWORD chars = 64;
    return Outcome(GetServiceDisplayNameW(scm, u"Echo", name, &chars));
  };
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), readName());
  std::string accounts = sample::OtherComputer::Accounts();
  ASSERT_TRUE(other_.ReplaceAccounts(accounts.replace(accounts.find(":Alice:"), 7, ":Alice:!")));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), readName());
  EXPECT_TRUE(CloseServiceHandle(scm));
}

TEST_F(RemoteServiceManagerTest, AManagerWhoseComputerWentAwayIsUnavailable) {
  ASSERT_NO_FATAL_FAILURE(Store(u"dave", kPassword));
  SC_HANDLE scm = OpenSCManagerW(u"VaultB", nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(nullptr, scm) << GetLastError();
  SC_HANDLE service = OpenServiceW(scm, u"Echo", SERVICE_ALL_ACCESS);
  ASSERT_NE(nullptr, service) << GetLastError();
  kill(other_.pid(), SIGKILL);
  SERVICE_STATUS status{};
  DWORD error = ERROR_SUCCESS;
  // The connection's end may take a moment to be seen; the call itself fails either way.
  for (int i = 0; i < 500 && error != RPC_S_SERVER_UNAVAILABLE; ++i) {
    error = Outcome(QueryServiceStatus(service, &status));
  }
  EXPECT_EQ(static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE), error);
  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(scm));
}

// A peer speaking the wire itself gets the client calls only: not what the manager does for activation, nor a
// request on behalf of another account; an empty request is answered too.
TEST_F(RawServicePeerTest, ARawPeerGetsTheClientCallsOnly) {
  capnp::EzRpcClient peer(kj::str("unix:", other_.address().c_str()));
  auto login = peer.getMain<cvwire::Login>().openServiceManagerRequest();
  login.setUser(WireTextBytes(u"alice"));
  login.setDomain(WireTextBytes(u"VaultB"));
  login.setPassword(WireTextBytes(kPassword));
  auto opened = login.send().wait(peer.getWaitScope());
  ASSERT_EQ(S_OK, opened.getHr());
  auto manager = opened.getManager();
  auto ask = [&](const std::vector<std::string>& fields) {
    auto request = manager.callRequest();
    auto list = request.initRequest(static_cast<unsigned>(fields.size()));
    for (unsigned i = 0; i < fields.size(); ++i) {
      list.set(i, kj::arrayPtr(reinterpret_cast<const kj::byte*>(fields[i].data()), fields[i].size()));
    }
    auto reply = request.send().wait(peer.getWaitScope()).getReply();
    return reply.size() ? std::string(reinterpret_cast<const char*>(reply[0].begin()), reply[0].size()) : "";
  };
  struct Case {
    const char* what;
    std::vector<std::string> request;
    DWORD expected;
  };
  const Case cases[] = {
      {"activation of a service", {"activate", "Echo"}, ERROR_INVALID_FUNCTION},
      {"a request on behalf of SYSTEM", {"for", "0", "start", "Echo"}, ERROR_INVALID_FUNCTION},
      {"an empty request", {}, ERROR_INVALID_FUNCTION},
      {"a start", {"start", "Echo"}, ERROR_ACCESS_DENIED},
      {"a query", {"status", "Echo"}, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::to_string(c.expected), ask(c.request));
  }
  EXPECT_TRUE(services_.Log().empty());
}

}  // namespace
