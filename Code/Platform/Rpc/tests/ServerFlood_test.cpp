// A server process reached by anyone who can reach its sockets: connections that connect and say nothing, more
// of them than its file table holds, on its local socket and on its TLS port, must not shut out the next client;
// a connection that does not log on in time is closed, and a peer's connections are bounded; a burst of one
// account's clients, more than the connections it may have waiting, is served all the same.
#include "ComWire.capnp.h"
#include "OtherComputer.h"

#include <Rpc/Rpc.h>

#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Com/ComBase.h>
#include <TestSupport/ConnectionFlood.h>

#include <capnp/ez-rpc.h>
#include <capnp/rpc.capnp.h>
#include <capnp/serialize.h>
#include <kj/async-io.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sample::AuthIdentity;
using sample::kOtherName;

constexpr size_t kFlood = 2000;
constexpr auto kHangBound = std::chrono::seconds(60);  // against hangs, not a measure

std::string LocalSocketOf(const sample::OtherComputer& other) {
  return other.root() + "/run/com/" + std::to_string(other.pid()) + ".sock";
}

// A plain client of the local socket asks for the sample's class object: its hr (RPC_E_DISCONNECTED when the
// server cannot be reached).
HRESULT AskClassObject(const std::string& socketPath) {
  try {
    capnp::EzRpcClient client(kj::str("unix:", socketPath.c_str()));
    auto request = client.getMain<cvwire::Broker>().getClassObjectRequest();
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&CLSID_RpcSample), sizeof(GUID)));
    return request.send().wait(client.getWaitScope()).getHr();
  } catch (const kj::Exception&) {
    return RPC_E_DISCONNECTED;
  }
}

// The other computer's class object through its TLS port, as alice: the activation's hr, or
// RPC_E_DISCONNECTED when the server's process had ended while the object was still held (the sample server
// ends of its own accord once its last object is released, so it is looked at before that).
HRESULT ActivateRemotely(pid_t serverProcess) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  AuthIdentity alice(u"alice", u"", u"wonder land");
  std::u16string name = kOtherName;
  COSERVERINFO server{0, name.data(), &alice.info, 0};
  MULTI_QI query{&IID_IDispatch, nullptr, S_OK};
  HRESULT hr = CoCreateInstanceEx(CLSID_RpcSample, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
  if (SUCCEEDED(hr) && waitpid(serverProcess, nullptr, WNOHANG) != 0) hr = RPC_E_DISCONNECTED;
  if (query.pItf) query.pItf->Release();
  CoUninitialize();
  return hr;
}

// Runs a client against other within the hang bound; a server that never answers is killed so that the client
// ends. E_ABORT then.
HRESULT Within(sample::OtherComputer& other, const std::function<HRESULT()>& client) {
  auto answered = std::async(std::launch::async, client);
  if (answered.wait_for(kHangBound) != std::future_status::ready) {
    kill(other.pid(), SIGKILL);
    answered.wait();
    return E_ABORT;
  }
  return answered.get();
}

// Waits for the server to close fd (a connection it accepted); true when it did within the hang bound.
bool ClosedByServer(int fd) {
  const timeval bound{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  char byte = 0;
  return recv(fd, &byte, 1, 0) == 0;
}

int ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectTcp(const std::string& address) {
  const auto colon = address.rfind(':');
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &peer.sin_addr);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes onto fd, a plain connection to a local socket, what a client sends first: the bootstrap request and
// the class-object request for the sample's class, pipelined on it.
void SendClassObjectRequest(int fd) {
  capnp::MallocMessageBuilder bootstrap;
  bootstrap.initRoot<capnp::rpc::Message>().initBootstrap().setQuestionId(0);
  capnp::writeMessageToFd(fd, bootstrap);
  capnp::MallocMessageBuilder call;
  auto request = call.initRoot<capnp::rpc::Message>().initCall();
  request.setQuestionId(1);
  request.initTarget().initPromisedAnswer().setQuestionId(0);
  request.setInterfaceId(capnp::typeId<cvwire::Broker>());
  request.setMethodId(0);  // getClassObject
  request.initParams().getContent().initAs<cvwire::Broker::GetClassObjectParams>().setClsid(
      kj::arrayPtr(reinterpret_cast<const kj::byte*>(&CLSID_RpcSample), sizeof(GUID)));
  capnp::writeMessageToFd(fd, call);
}

// The hr the server answered the class-object request on fd with; RPC_E_DISCONNECTED when it closed the
// connection first (or did not answer within the hang bound).
HRESULT ClassObjectAnswer(int fd) {
  const timeval bound{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
  try {
    for (;;) {
      capnp::StreamFdMessageReader message(fd);
      auto read = message.getRoot<capnp::rpc::Message>();
      if (!read.isReturn() || read.getReturn().getAnswerId() != 1) continue;
      if (!read.getReturn().isResults()) return E_FAIL;
      return read.getReturn().getResults().getContent().getAs<cvwire::Broker::GetClassObjectResults>().getHr();
    }
  } catch (const kj::Exception&) {
    return RPC_E_DISCONNECTED;
  }
}

// Stops a server process for the scope's length: its peers' connections wait in its listener meanwhile, and it
// finds them all there when it goes on.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
  ~Stopped() { kill(pid_, SIGCONT); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

 private:
  pid_t pid_;
};

TEST(ServerFlood, ABurstOfOneAccountsClientsIsServedWhileItsSilentConnectionsGiveWay) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot client;
  constexpr DWORD kWaiting = 4;
  sample::OtherComputer other(sample::OtherComputer::Options{false, 0, {{u"WaitingConnectionsPerPeer", kWaiting}}});
  ASSERT_TRUE(other.ok());
  const std::string socket = LocalSocketOf(other);
  // Clients that ask at once and connections that say nothing, in turns, three times as many of each as the
  // account may have waiting, all queued while the server is stopped: it finds the whole burst at once.
  constexpr size_t kEach = 3 * kWaiting;
  std::vector<int> asking, silent;
  {
    Stopped stopped(other.pid());
    for (size_t i = 0; i < kEach; ++i) {
      asking.push_back(ConnectUnix(socket));
      ASSERT_GE(asking.back(), 0);
      SendClassObjectRequest(asking.back());
      silent.push_back(ConnectUnix(socket));
      ASSERT_GE(silent.back(), 0);
    }
  }
  for (size_t i = 0; i < kEach; ++i) EXPECT_EQ(S_OK, ClassObjectAnswer(asking[i])) << "client " << i;
  // The silent connections beyond the bound still gave way, the oldest first.
  for (size_t i = 0; i < kEach - kWaiting; ++i) EXPECT_TRUE(ClosedByServer(silent[i])) << "connection " << i;
  for (int fd : asking) close(fd);
  for (int fd : silent) close(fd);
}

TEST(ServerFlood, IdleConnectionsBeyondTheFileLimitDoNotShutOutClients) {
  ASSERT_TRUE(CvRpcLoaded());
  if (!ConnectionFlood::RoomFor(2 * kFlood)) GTEST_SKIP() << "this process cannot hold the flood";
  CvTempStateRoot client;
  // The default logon timeout is far longer than the test: the bounds alone must make room.
  sample::OtherComputer other(sample::OtherComputer::Options{false, 1024, {}});
  ASSERT_TRUE(other.ok());
  ConnectionFlood flood;
  EXPECT_GT(flood.ToPath(LocalSocketOf(other), kFlood), 1024u);
  EXPECT_GT(flood.ToAddress(other.address(), kFlood), 1024u);
  const std::string socket = LocalSocketOf(other);
  EXPECT_EQ(S_OK, Within(other, [&] { return AskClassObject(socket); }));
  // Served, and still running while its object is held.
  const pid_t process = other.pid();
  EXPECT_EQ(S_OK, Within(other, [process] { return ActivateRemotely(process); }));
}

TEST(ServerFlood, AConnectionThatDoesNotLogOnIsClosed) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot client;
  sample::OtherComputer other(sample::OtherComputer::Options{false, 0, {{u"LogonTimeout", 100}}});
  ASSERT_TRUE(other.ok());
  const int local = ConnectUnix(LocalSocketOf(other));
  const int remote = ConnectTcp(other.address());
  ASSERT_GE(local, 0);
  ASSERT_GE(remote, 0);
  EXPECT_TRUE(ClosedByServer(local));
  EXPECT_TRUE(ClosedByServer(remote));
  close(local);
  close(remote);
  // A client that asks at once is served and kept past the timeout.
  capnp::EzRpcClient kept(kj::str("unix:", LocalSocketOf(other).c_str()));
  auto broker = kept.getMain<cvwire::Broker>();
  auto ask = [&] {
    auto request = broker.getClassObjectRequest();
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&CLSID_RpcSample), sizeof(GUID)));
    return static_cast<HRESULT>(request.send().wait(kept.getWaitScope()).getHr());
  };
  EXPECT_EQ(S_OK, ask());
  kept.getIoProvider().getTimer().afterDelay(300 * kj::MILLISECONDS).wait(kept.getWaitScope());
  EXPECT_EQ(S_OK, ask());
}

TEST(ServerFlood, APeersConnectionsAreBounded) {
  ASSERT_TRUE(CvRpcLoaded());
  CvTempStateRoot client;
  sample::OtherComputer other(sample::OtherComputer::Options{false, 0, {{u"ConnectionsPerPeer", 2}}});
  ASSERT_TRUE(other.ok());
  capnp::EzRpcClient first(kj::str("unix:", LocalSocketOf(other).c_str()));
  // Its first connection answers; the third one of the same account is closed at once.
  auto ask = [&](capnp::EzRpcClient& through) {
    auto request = through.getMain<cvwire::Broker>().getClassObjectRequest();
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&CLSID_RpcSample), sizeof(GUID)));
    return static_cast<HRESULT>(request.send().wait(through.getWaitScope()).getHr());
  };
  EXPECT_EQ(S_OK, ask(first));
  const int second = ConnectUnix(LocalSocketOf(other));
  const int third = ConnectUnix(LocalSocketOf(other));
  ASSERT_GE(third, 0);
  EXPECT_TRUE(ClosedByServer(third));
  close(third);
  close(second);
}

}  // namespace
