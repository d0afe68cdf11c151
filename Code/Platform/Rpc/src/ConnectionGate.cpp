#include "ConnectionGate.h"

#include "MachineText.h"
#include "PeerCredentials.h"
#include "RpcLoop.h"


#include <algorithm>
#include <arpa/inet.h>
#include <list>
#include <map>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

// How long accepting rests after accept failed (for want of file descriptors or memory).
constexpr auto kAcceptPause = 100 * kj::MILLISECONDS;

unsigned long RpcNumber(const char16_t* name, unsigned long fallback) {
  return MachineNumber(std::u16string(kPlatformKey) + u"\\Rpc", name, fallback);
}

struct Limits {
  kj::Duration logonTimeout;
  size_t waitingPerPeer;
  size_t perPeer;
  size_t waiting;  // of all peers
};

const Limits& Configured() {
  static const Limits limits = [] {
    Limits l;
    l.logonTimeout = RpcNumber(u"LogonTimeout", 30000) * kj::MILLISECONDS;
    l.perPeer = RpcNumber(u"ConnectionsPerPeer", 256);
    l.waitingPerPeer = std::min<size_t>(RpcNumber(u"WaitingConnectionsPerPeer", 16), l.perPeer);
    // Connections that have not logged on leave most of the file table to those that have and to the server.
    l.waiting = 256;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
      l.waiting = std::max<size_t>(8, std::min<size_t>(l.waiting, files.rlim_cur / 4));
    }
    return l;
  }();
  return limits;
}

struct PeerCount {
  size_t all = 0;
  size_t waiting = 0;
};

}  // namespace

struct ConnectionGate::Ticket {
  std::string peer;
  bool waiting = true;
  std::list<Ticket*>::iterator at;  // in Waiting() while waiting
  kj::Own<kj::PromiseFulfiller<void>> close;
  kj::Maybe<kj::Promise<void>> closed;
  ~Ticket();
  void StopWaiting();
};

namespace {

// I/O thread only; they live until the process exits, as the loop does.
std::list<ConnectionGate::Ticket*>& Waiting() {
  static auto* waiting = new std::list<ConnectionGate::Ticket*>;
  return *waiting;
}

std::map<std::string, PeerCount>& Peers() {
  static auto* peers = new std::map<std::string, PeerCount>;
  return *peers;
}

// Closes a connection that has not logged on, to make room for a newer one.
void GiveWay(ConnectionGate::Ticket* ticket) {
  ticket->StopWaiting();
  ticket->close->fulfill();
}

}  // namespace

ConnectionGate::Ticket::~Ticket() {
  StopWaiting();
  auto found = Peers().find(peer);
  if (found != Peers().end() && --found->second.all == 0) Peers().erase(found);
}

void ConnectionGate::Ticket::StopWaiting() {
  if (!waiting) return;
  waiting = false;
  Waiting().erase(at);
  --Peers()[peer].waiting;
}

namespace {

// The next connection is taken only once what had arrived on the connections admitted so far by the loop's first poll
// after this admission has been read and the requests in it run (a connection's first request is what marks it as
// having asked). The loop polls its sockets only when it has nothing queued, and a timer of no delay fires only at a
// poll; but a timer and a socket made ready by the same poll run in the order they were found, and a request read from
// a socket runs as a step queued after everything else, so one round of the timer could take the next connection before
// that request. A second round starts only after the first fired, so it fires at the following poll, which comes once
// all that the first poll found, and every step it queued, has run. Taking every queued connection at once, as the loop
// would, lets a burst of one account's clients (more than the connections it may have waiting) push out its oldest
// connections although their first requests had already come.
kj::Promise<void> AfterTheAdmittedHaveRead() {
  auto& timer = RpcLoop::Instance().Io().getTimer();
  return timer.afterDelay(0 * kj::SECONDS).then([&timer] { return timer.afterDelay(0 * kj::SECONDS); });
}

}  // namespace

kj::Promise<void> ConnectionGate::AcceptLoop(kj::Own<kj::ConnectionReceiver> listener, Admit admit) {
  auto& receiver = *listener;
  return kj::evalNow([&receiver] { return receiver.accept(); })
      .then([admit](kj::Own<kj::AsyncIoStream> stream) -> kj::Promise<void> {
              admit(kj::mv(stream));
              return AfterTheAdmittedHaveRead();
            },
            [](kj::Exception&&) -> kj::Promise<void> {
              return RpcLoop::Instance().Io().getTimer().afterDelay(kAcceptPause);
            })
      .then([listener = kj::mv(listener), admit]() mutable { return AcceptLoop(kj::mv(listener), kj::mv(admit)); });
}

std::shared_ptr<ConnectionGate::Ticket> ConnectionGate::Enter(const std::string& peer) {
  const Limits& limits = Configured();
  PeerCount& count = Peers()[peer];
  if (count.all >= limits.perPeer) {
    if (count.all == 0) Peers().erase(peer);
    return nullptr;
  }
  if (count.waiting >= limits.waitingPerPeer) {
    auto& waiting = Waiting();
    auto oldest = std::find_if(waiting.begin(), waiting.end(), [&](Ticket* t) { return t->peer == peer; });
    if (oldest != waiting.end()) GiveWay(*oldest);
  }
  if (Waiting().size() >= limits.waiting) GiveWay(Waiting().front());
  auto ticket = std::make_shared<Ticket>();
  ticket->peer = peer;
  auto paf = kj::newPromiseAndFulfiller<void>();
  ticket->close = kj::mv(paf.fulfiller);
  ticket->closed = kj::mv(paf.promise);
  ticket->at = Waiting().insert(Waiting().end(), ticket.get());
  ++count.all;
  ++count.waiting;
  return ticket;
}

kj::Promise<void> ConnectionGate::Guard(std::shared_ptr<Ticket> ticket, kj::Promise<void> serving) {
  kj::Promise<void> closed = kj::NEVER_DONE;
  KJ_IF_MAYBE(promise, ticket->closed) {
    closed = kj::mv(*promise);
  }
  ticket->closed = nullptr;
  std::weak_ptr<Ticket> weak = ticket;
  auto timeout = RpcLoop::Instance().Io().getTimer().afterDelay(Configured().logonTimeout).then(
      [weak]() -> kj::Promise<void> {
        auto live = weak.lock();
        if (live && !live->waiting) return kj::NEVER_DONE;
        return kj::READY_NOW;
      });
  return serving.exclusiveJoin(kj::mv(closed)).exclusiveJoin(kj::mv(timeout)).attach(kj::mv(ticket));
}

void ConnectionGate::LoggedOn(const std::weak_ptr<Ticket>& ticket) {
  if (auto live = ticket.lock()) live->StopWaiting();
}

kj::Duration ConnectionGate::LogonTimeout() { return Configured().logonTimeout; }

std::string ConnectionGate::PeerOf(kj::AsyncIoStream& stream) {
  KJ_IF_MAYBE(fd, stream.getFd()) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (getpeername(*fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      char text[INET6_ADDRSTRLEN] = {};
      if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
        return std::string("ip:") + text;
      }
      if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
        return std::string("ip:") + text;
      }
    }
    if (auto identity = PeerCredentialsOf(*fd)) return "uid:" + std::to_string(identity->uid);
  }
  return "unknown";
}
