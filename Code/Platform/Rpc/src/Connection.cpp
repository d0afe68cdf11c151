#include "Connection.h"

#include "ConnectionGate.h"
#include "ExportedObject.h"
#include "PeerCredentials.h"
#include "RpcLoop.h"
#include "ServerConnections.h"
#include "SocketStream.h"

#include <capnp/rpc-twoparty.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

using VatId = capnp::rpc::twoparty::VatId;

// The connection's caller, with the keeper of its logon token for the connection's length.
std::shared_ptr<CvCallerIdentity> PeerOf(kj::AsyncIoStream& stream) {
  KJ_IF_MAYBE(fd, stream.getFd()) {
    if (auto identity = PeerCredentialsOf(*fd)) {
      identity->logon = CvNewCallerLogon();
      return identity;
    }
  }
  // No credentials: an identity no account has, never root's (uid 0) by default.
  auto unknown = std::make_shared<CvCallerIdentity>();
  unknown->uid = unknown->gid = UINT32_MAX;
  unknown->pid = -1;
  return unknown;
}

class BrokerServer final : public cvwire::Broker::Server {
 public:
  BrokerServer(std::shared_ptr<CvCallerIdentity> peer, std::function<void()> answered)
      : peer_(std::move(peer)), answered_(std::move(answered)) {}

  kj::Promise<void> getClassObject(GetClassObjectContext context) override {
    auto clsid = context.getParams().getClsid();
    auto results = context.getResults();
    if (clsid.size() != sizeof(GUID)) {
      results.setHr(kBadStubData);
      return kj::READY_NOW;
    }
    // A well-formed request is a client's (one that waits for a suspended class asks again on this connection).
    if (answered_) std::exchange(answered_, nullptr)();
    GUID id;
    std::memcpy(&id, clsid.begin(), sizeof id);
    IUnknown* object = nullptr;
    CvApartment* owner = nullptr;
    if (!CvFindLocalServerClass(id, &object, &owner)) {
      results.setHr(REGDB_E_CLASSNOTREG);
      return kj::READY_NOW;
    }
    results.setObject(ExportObject(ExportedRef::Adopt(object, owner), peer_));
    results.setHr(S_OK);
    return kj::READY_NOW;
  }

 private:
  std::shared_ptr<CvCallerIdentity> peer_;
  std::function<void()> answered_;
};

struct ServerSide {
  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<VatId> rpc;
  ServerSide(kj::Own<kj::AsyncIoStream> s, std::shared_ptr<CvCallerIdentity> peer, std::function<void()> answered)
      : stream(kj::mv(s)),
        network(*stream, capnp::rpc::twoparty::Side::SERVER, PeerMessageLimits()),
        rpc(capnp::makeRpcServer(network, NewBroker(std::move(peer), std::move(answered)))) {}
};

struct ClientSide {
  // Tells this connection from a later one at the same address once this one is gone (I/O thread only).
  const uint64_t serial = ++lastSerial;
  static inline uint64_t lastSerial = 0;
  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<VatId> rpc;
  std::shared_ptr<CvCallerIdentity> peer;
  cvwire::Broker::Client broker;
  ClientSide(kj::Own<kj::AsyncIoStream> s, std::shared_ptr<CvCallerIdentity> p)
      : stream(kj::mv(s)),
        network(*stream, capnp::rpc::twoparty::Side::CLIENT, PeerMessageLimits()),
        rpc(capnp::makeRpcClient(network)),
        peer(std::move(p)),
        broker(Bootstrap(rpc)) {}
  static cvwire::Broker::Client Bootstrap(capnp::RpcSystem<VatId>& rpc) {
    capnp::MallocMessageBuilder message;
    auto vat = message.initRoot<VatId>();
    vat.setSide(capnp::rpc::twoparty::Side::SERVER);
    return rpc.bootstrap(vat).castAs<cvwire::Broker>();
  }
};

// The open client connections by socket path (I/O thread only).
std::map<std::string, ClientSide*>& ClientConnections() {
  static auto* connections = new std::map<std::string, ClientSide*>;
  return *connections;
}

// A connect under way, by socket path (I/O thread only): the requests that come meanwhile wait for it instead of
// connecting too. Each thread of a process that activates at once would otherwise open a connection of its own and
// close all but the first again; the server counts each against the account's connections that have not logged
// on, and a burst of such processes pushes out connections that were about to ask. An entry leaves once its connect
// has settled and is done with: a kept connection's when it ends, a failed connect's at once after the failure.
// Socket paths differ per server process, so entries kept for good would pile up in a long-running client.
struct PendingConnect {
  kj::ForkedPromise<ClientSide*> connected;
  std::shared_ptr<bool> settled;  // the connect ended (the connection is kept, or the connect failed)
};

std::map<std::string, PendingConnect>& PendingConnects() {
  static auto* pending = new std::map<std::string, PendingConnect>;
  return *pending;
}

// Removes socketPath's pending connect if it is still the one whose flag is settled (a newer connect may have
// taken its place). Never from inside the connect's own continuation, which runs within the entry's fork.
void ForgetConnect(const std::string& socketPath, const std::shared_ptr<bool>& settled) {
  auto& pending = PendingConnects();
  auto it = pending.find(socketPath);
  if (it != pending.end() && it->second.settled == settled) pending.erase(it);
}

// Connects to socketPath and keeps the connection for the requests to come until it ends; then the connection and
// its pending connect (flagged by settled) are forgotten.
kj::Promise<ClientSide*> Connect(const std::string& socketPath, std::shared_ptr<bool> settled) {
  auto& io = RpcLoop::Instance().Io();
  return io.getNetwork().parseAddress(kj::str("unix:", socketPath.c_str()))
      .then([](kj::Own<kj::NetworkAddress> address) { return address->connect(); })
      .then([socketPath, settled](kj::Own<kj::AsyncIoStream> stream) -> ClientSide* {
        stream = SocketStream::Adopt(kj::mv(stream));
        auto peer = PeerOf(*stream);
        auto side = kj::heap<ClientSide>(kj::mv(stream), kj::mv(peer));
        ClientSide* raw = side.get();
        ClientConnections()[socketPath] = raw;
        RpcLoop::Instance().Detach(side->network.onDisconnect()
                                       .then([socketPath, raw, settled] {
                                         auto& all = ClientConnections();
                                         auto it = all.find(socketPath);
                                         if (it != all.end() && it->second == raw) all.erase(it);
                                         ForgetConnect(socketPath, settled);
                                       })
                                       .attach(kj::mv(side)));
        return raw;
      });
}

kj::Promise<ClientSide*> ConnectTo(const std::string& socketPath) {
  auto& connections = ClientConnections();
  auto found = connections.find(socketPath);
  if (found != connections.end()) return found->second;
  auto& pending = PendingConnects();
  auto underWay = pending.find(socketPath);
  if (underWay != pending.end() && !*underWay->second.settled) return underWay->second.connected.addBranch();
  // A settled connect not yet forgotten is replaced here, never from its own continuation (which runs inside it).
  auto settled = std::make_shared<bool>(false);
  auto connecting = Connect(socketPath, settled).then(
      [settled](ClientSide* side) {
        *settled = true;
        return side;
      },
      [socketPath, settled](kj::Exception&& failure) -> ClientSide* {
        *settled = true;
        RpcLoop::Instance().Detach(kj::evalLater([socketPath, settled] { ForgetConnect(socketPath, settled); }));
        kj::throwFatalException(kj::mv(failure));
      });
  PendingConnect entry{connecting.fork(), settled};
  auto branch = entry.connected.addBranch();
  pending.insert_or_assign(socketPath, kj::mv(entry));
  return branch;
}

}  // namespace

capnp::ReaderOptions PeerMessageLimits() {
  // A peer's message may not make the reader walk more than this (words); larger ones end the connection.
  capnp::ReaderOptions options;
  options.traversalLimitInWords = 16 * 1024 * 1024;
  options.nestingLimit = 32;
  return options;
}

kj::Own<cvwire::Broker::Server> NewBroker(std::shared_ptr<CvCallerIdentity> peer, std::function<void()> answered) {
  return kj::heap<BrokerServer>(std::move(peer), std::move(answered));
}

void ServeConnection(kj::Own<kj::AsyncIoStream> stream) {
  stream = SocketStream::Adopt(kj::mv(stream));
  auto peer = PeerOf(*stream);
  auto ticket = ConnectionGate::Enter("uid:" + std::to_string(peer->uid));
  if (!ticket) return;  // the peer has all the connections it may have: this one closes
  std::weak_ptr<ConnectionGate::Ticket> weak = ticket;
  auto side = kj::heap<ServerSide>(kj::mv(stream), kj::mv(peer), [weak] { ConnectionGate::LoggedOn(weak); });
  // The connection (and every capability its peer held) ends with the peer: a vanished client's references
  // are released at once.
  auto ended = side->network.onDisconnect();
  ServerConnections::Serve(ConnectionGate::Guard(kj::mv(ticket), ended.attach(kj::mv(side))));
}

kj::Promise<BrokerAnswer> AskBroker(const std::string& socketPath, REFCLSID clsid, HRESULT* hr) {
  GUID id = clsid;
  return ConnectTo(socketPath).then([id, hr, socketPath](ClientSide* side) {
    auto request = side->broker.getClassObjectRequest();
    request.setClsid(kj::arrayPtr(reinterpret_cast<const kj::byte*>(&id), sizeof id));
    auto peer = side->peer;
    const uint64_t serial = side->serial;
    return request.send().then(
        [hr, peer](capnp::Response<cvwire::Broker::GetClassObjectResults>&& response) {
          *hr = response.getHr();
          BrokerAnswer answer;
          answer.peer = peer;
          if (SUCCEEDED(*hr)) answer.object = response.getObject();
          return answer;
        },
        // A request fails when its connection ends (or is ending): the connection is no longer handed out, even
        // before its end is seen, so that asking again makes a new one (side may be gone by now: its serial
        // tells it from a newer connection).
        [socketPath, serial](kj::Exception&& failure) -> BrokerAnswer {
          auto& all = ClientConnections();
          auto it = all.find(socketPath);
          if (it != all.end() && it->second->serial == serial) all.erase(it);
          kj::throwFatalException(kj::mv(failure));
        });
  });
}
