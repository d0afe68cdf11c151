#include "RemoteServerEndpoint.h"

#include "ClientCertificate.h"
#include "Connection.h"
#include "ConnectionGate.h"
#include "Endpoints.h"
#include "LogonThrottle.h"
#include "LogonWorkers.h"
#include "MachineText.h"
#include "RemoteRegistryServer.h"
#include "RemoteServiceManagerServer.h"
#include "RemoteWire.capnp.h"
#include "RpcLoop.h"
#include "ServerCertificate.h"
#include "ServerConnections.h"
#include "WireText.h"

#include <Base/Utf.h>
#include <Security/AccountDirectory.h>
#include <Security/Token.h>
#include <Sync/Sync.h>

#include <capnp/rpc-twoparty.h>
#include <kj/compat/tls.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace {

using VatId = capnp::rpc::twoparty::VatId;

// The identity of a NETWORK logon of account (already proven), or null when it is no usable account here.
std::shared_ptr<CvCallerIdentity> NetworkIdentity(const std::u16string& user) {
  const auto account = cvsec::FindDirectoryUser(user);
  if (!account) return nullptr;
  auto identity = std::make_shared<CvCallerIdentity>();
  identity->uid = account->uid;
  identity->gid = account->gid;
  identity->pid = -1;  // no process of this computer
  identity->logonType = LOGON32_LOGON_NETWORK;
  identity->logon = CvNewCallerLogon();  // the login's token, kept while its connection lasts
  return identity;
}

// What checking a password found: whether it was checked at all (the workers may be busy), whether the account,
// domain and password were accepted, and the identity the login gets (null when refused).
struct PasswordCheck {
  bool checked = false;
  bool accepted = false;
  std::shared_ptr<CvCallerIdentity> identity;
};

// A password login checked by the logon workers. administrator: the account must also be an administrator of
// this computer.
kj::Promise<PasswordCheck> CheckPassword(std::u16string user, std::u16string domain, std::u16string password,
                                         bool administrator) {
  auto paf = kj::newPromiseAndCrossThreadFulfiller<PasswordCheck>();
  auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<PasswordCheck>>>(kj::mv(paf.fulfiller));
  const bool queued = LogonWorkers::Submit([fulfiller, user, domain, password, administrator] {
    PasswordCheck check;
    check.checked = true;
    HANDLE token = nullptr;
    check.accepted = LogonUserW(user.c_str(), domain.c_str(), password.c_str(), LOGON32_LOGON_NETWORK,
                                LOGON32_PROVIDER_DEFAULT, &token);
    if (check.accepted) {
      CloseHandle(token);
      check.identity = NetworkIdentity(user);
      if (check.identity && administrator && !RemoteRegistryServer::IsAdministrator(user)) check.identity = nullptr;
    }
    (*fulfiller)->fulfill(std::move(check));
  });
  if (!queued) return PasswordCheck{};  // too many logins at once: refused, not counted against anyone
  return kj::mv(paf.promise);
}

// The identity of a login's parameters, checked after what earlier failures of its peer or account call for (a
// pause, or a refusal unchecked); null when refused. administrator: the account must also be an administrator.
template <class Params>
kj::Promise<std::shared_ptr<CvCallerIdentity>> CheckLogin(Params params, bool administrator, std::string peer) {
  std::u16string user, domain, password;
  if (!WireText(params.getUser(), &user) || !WireText(params.getDomain(), &domain) ||
      !WireText(params.getPassword(), &password)) {
    return std::shared_ptr<CvCallerIdentity>();
  }
  const LogonThrottle::Verdict verdict = LogonThrottle::Arrived(peer, user);
  if (verdict.refuse) return std::shared_ptr<CvCallerIdentity>();
  return RpcLoop::Instance()
      .Io()
      .getTimer()
      .afterDelay(verdict.delay)
      .then([user, domain, password, administrator] { return CheckPassword(user, domain, password, administrator); })
      .then([peer, user](PasswordCheck check) {
        if (check.accepted) LogonThrottle::Succeeded(peer, user);
        if (!check.checked) LogonThrottle::Unchecked(peer, user);
        return check.identity;
      });
}

// A certificate login's identity, checked off the I/O thread (the account rules may ask the system); null when
// refused. administrator: the account must also be an administrator of this computer.
kj::Promise<std::shared_ptr<CvCallerIdentity>> CheckCertificate(std::string der, std::string signature,
                                                               std::string challenge, bool administrator) {
  auto paf = kj::newPromiseAndCrossThreadFulfiller<std::shared_ptr<CvCallerIdentity>>();
  auto fulfiller = std::make_shared<kj::Own<kj::CrossThreadPromiseFulfiller<std::shared_ptr<CvCallerIdentity>>>>(
      kj::mv(paf.fulfiller));
  const bool queued = LogonWorkers::Submit([fulfiller, der = std::move(der), signature = std::move(signature),
                                            challenge = std::move(challenge), administrator] {
    std::shared_ptr<CvCallerIdentity> identity;
    const std::u16string account = ClientCertificate::Account(der, signature, challenge);
    if (!account.empty() && cvsec::IsAccountUsable(account) &&
        (!administrator || RemoteRegistryServer::IsAdministrator(account))) {
      identity = NetworkIdentity(account);
    }
    (*fulfiller)->fulfill(std::move(identity));
  });
  if (!queued) return std::shared_ptr<CvCallerIdentity>();  // too many logins at once
  return kj::mv(paf.promise);
}

std::string Bytes(capnp::Data::Reader data) { return std::string(reinterpret_cast<const char*>(data.begin()), data.size()); }

// One per connection: its certificate challenge lives with it, and its ticket, which a login that succeeds marks.
class LoginServer final : public cvwire::Login::Server {
 public:
  LoginServer(std::weak_ptr<ConnectionGate::Ticket> ticket, std::string peer)
      : ticket_(std::move(ticket)), peer_(std::move(peer)) {}

  kj::Promise<void> challenge(ChallengeContext context) override {
    challenge_ = ClientCertificate::NewChallenge();
    context.getResults().setChallenge(kj::arrayPtr(reinterpret_cast<const kj::byte*>(challenge_.data()),
                                                   challenge_.size()));
    return kj::READY_NOW;
  }
  kj::Promise<void> logonWithCertificate(LogonWithCertificateContext context) override {
    return CertificateLogin(context.getParams(), false)
        .then([context, ticket = ticket_](std::shared_ptr<CvCallerIdentity> identity) mutable {
          auto results = context.getResults();
          if (!identity) {
            results.setHr(E_ACCESSDENIED);
            return;
          }
          ConnectionGate::LoggedOn(ticket);
          results.setBroker(NewBroker(std::move(identity)));
          results.setHr(S_OK);
        });
  }
  kj::Promise<void> logon(LogonContext context) override {
    return CheckLogin(context.getParams(), false, peer_).then([context, ticket = ticket_](
                                                          std::shared_ptr<CvCallerIdentity> identity) mutable {
      auto results = context.getResults();
      if (!identity) {
        results.setHr(E_ACCESSDENIED);
        return;
      }
      ConnectionGate::LoggedOn(ticket);
      results.setBroker(NewBroker(std::move(identity)));
      results.setHr(S_OK);
    });
  }
  kj::Promise<void> openRegistry(OpenRegistryContext context) override {
    return CheckLogin(context.getParams(), true, peer_).then([context, ticket = ticket_](
                                                         std::shared_ptr<CvCallerIdentity> identity) mutable {
      auto results = context.getResults();
      if (!identity) {
        results.setHr(E_ACCESSDENIED);
        return;
      }
      ConnectionGate::LoggedOn(ticket);
      results.setRegistry(kj::heap<RemoteRegistryServer>(identity));
      results.setHr(S_OK);
    });
  }
  kj::Promise<void> openServiceManager(OpenServiceManagerContext context) override {
    return CheckLogin(context.getParams(), false, peer_).then([context, ticket = ticket_](
                                                          std::shared_ptr<CvCallerIdentity> identity) mutable {
      GrantServiceManager(context.getResults(), ticket, identity);
    });
  }
  kj::Promise<void> openServiceManagerWithCertificate(OpenServiceManagerWithCertificateContext context) override {
    return CertificateLogin(context.getParams(), false)
        .then([context, ticket = ticket_](std::shared_ptr<CvCallerIdentity> identity) mutable {
          GrantServiceManager(context.getResults(), ticket, identity);
        });
  }
  kj::Promise<void> openRegistryWithCertificate(OpenRegistryWithCertificateContext context) override {
    return CertificateLogin(context.getParams(), true)
        .then([context, ticket = ticket_](std::shared_ptr<CvCallerIdentity> identity) mutable {
          auto results = context.getResults();
          if (!identity) {
            results.setHr(E_ACCESSDENIED);
            return;
          }
          ConnectionGate::LoggedOn(ticket);
          results.setRegistry(kj::heap<RemoteRegistryServer>(identity));
          results.setHr(S_OK);
        });
  }

 private:
  // A service-manager login's answer: the manager for the account it proved, or E_ACCESSDENIED.
  template <class Results>
  static void GrantServiceManager(Results results, const std::weak_ptr<ConnectionGate::Ticket>& ticket,
                                  const std::shared_ptr<CvCallerIdentity>& identity) {
    if (!identity) {
      results.setHr(E_ACCESSDENIED);
      return;
    }
    ConnectionGate::LoggedOn(ticket);
    results.setManager(kj::heap<RemoteServiceManagerServer>(identity));
    results.setHr(S_OK);
  }

  // The identity a certificate login proves, using up the connection's challenge (null without one).
  template <class Params>
  kj::Promise<std::shared_ptr<CvCallerIdentity>> CertificateLogin(Params params, bool administrator) {
    std::string challenge;
    challenge.swap(challenge_);  // a signature answers one challenge once
    if (challenge.empty()) return std::shared_ptr<CvCallerIdentity>();
    return CheckCertificate(Bytes(params.getCertificate()), Bytes(params.getSignature()), std::move(challenge),
                            administrator);
  }

  std::weak_ptr<ConnectionGate::Ticket> ticket_;
  std::string peer_;
  std::string challenge_;
};

struct RemoteServerSide {
  kj::Own<kj::AsyncIoStream> stream;
  capnp::TwoPartyVatNetwork network;
  capnp::RpcSystem<VatId> rpc;
  RemoteServerSide(kj::Own<kj::AsyncIoStream> s, std::weak_ptr<ConnectionGate::Ticket> ticket, std::string peer)
      : stream(kj::mv(s)),
        network(*stream, capnp::rpc::twoparty::Side::SERVER, PeerMessageLimits()),
        rpc(capnp::makeRpcServer(network, kj::heap<LoginServer>(std::move(ticket), std::move(peer)))) {}
};

// Ends when the peer disconnects.
kj::Promise<void> ServeRemote(kj::Own<kj::AsyncIoStream> stream, std::weak_ptr<ConnectionGate::Ticket> ticket,
                              std::string peer) {
  auto side = kj::heap<RemoteServerSide>(kj::mv(stream), std::move(ticket), std::move(peer));
  auto ended = side->network.onDisconnect();
  return ended.attach(kj::mv(side));
}

// tls null: a Unix socket, whose protection is the file system's. The handshake counts against the logon
// timeout; one that fails ends that connection only.
void Admit(kj::Own<kj::AsyncIoStream> raw, kj::TlsContext* tls) {
  const std::string peer = ConnectionGate::PeerOf(*raw);
  auto ticket = ConnectionGate::Enter(peer);
  if (!ticket) return;  // the peer has all the connections it may have: this one closes
  std::weak_ptr<ConnectionGate::Ticket> weak = ticket;
  kj::Promise<void> serving =
      tls ? tls->wrapServer(kj::mv(raw)).then([weak, peer](kj::Own<kj::AsyncIoStream> stream) {
              return ServeRemote(kj::mv(stream), weak, peer);
            })
          : ServeRemote(kj::mv(raw), weak, peer);
  ServerConnections::Serve(ConnectionGate::Guard(kj::mv(ticket), kj::mv(serving)));
}

kj::Promise<void> AcceptLoop(kj::Own<kj::ConnectionReceiver> listener, kj::TlsContext* tls) {
  return ConnectionGate::AcceptLoop(kj::mv(listener), [tls](kj::Own<kj::AsyncIoStream> raw) { Admit(kj::mv(raw), tls); });
}

bool WriteEndpointFile(const std::string& address) {
  const std::string path = RemoteServerEndpoint::EndpointFilePath();
  const std::string temporary = path + "." + std::to_string(getpid());
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << address << '\n';
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::string HostOf(const std::string& address) { return address.substr(0, address.rfind(':')); }

// I/O thread: listens on Unix socket path (a computer of a test machine), without TLS.
kj::Promise<bool> ListenOnPath(const std::string& path) {
  unlink(path.c_str());  // a stale socket of an earlier server
  return RpcLoop::Instance().Io().getNetwork().parseAddress(kj::str("unix:", path.c_str()))
      .then([path](kj::Own<kj::NetworkAddress> bound) {
        ServerConnections::Listen(AcceptLoop(bound->listen(), nullptr));
        return WriteEndpointFile(path);
      });
}

// I/O thread: listens on address with TLS; the process keeps the context and keypair until it exits.
kj::Promise<bool> Listen(const std::string& address, kj::TlsKeypair* keypair) {
  if (address.front() == '/') return ListenOnPath(address);
  auto& io = RpcLoop::Instance().Io();
  kj::TlsContext::Options options;
  options.useSystemTrustStore = false;
  // Both ends negotiate TLS 1.3 (OpenSSL's highest); kj's options cannot name a minimum above 1.2.
  options.minVersion = kj::TlsVersion::TLS_1_2;
  options.defaultKeypair = *keypair;
  options.timer = io.getTimer();
  options.acceptTimeout = ConnectionGate::LogonTimeout();
  auto* tls = new kj::TlsContext(kj::mv(options));
  return io.getNetwork().parseAddress(address.c_str()).then(
      [tls, address](kj::Own<kj::NetworkAddress> bound) {
        auto listener = bound->listen();
        const std::string actual = HostOf(address) + ":" + std::to_string(listener->getPort());
        ServerConnections::Listen(AcceptLoop(kj::mv(listener), tls));
        return WriteEndpointFile(actual);
      });
}

}  // namespace

std::string RemoteServerEndpoint::EndpointFilePath() { return EndpointFolder() + "/remote.endpoint"; }

bool RemoteServerEndpoint::StartIfConfigured() {
  static std::once_flag once;
  static bool ok = true;
  std::call_once(once, [] {
    const std::string address = MachineText(std::u16string(kPlatformKey) + u"\\Rpc", u"Listen");
    if (address.empty()) return;
    std::string certificate, key;
    if (!ServerCertificate::Load(&certificate, &key)) {
      std::fprintf(stderr, "rpc: no certificate for the remote endpoint\n");
      ok = false;
      return;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RpcLoop::Instance().Post([&] {
      RpcLoop::Instance().Detach(kj::evalNow([&] {
        // Damaged PEM text throws here and is reported below.
        auto* keypair = new kj::TlsKeypair{kj::TlsPrivateKey(key.c_str()), kj::TlsCertificate(certificate.c_str())};
        return Listen(address, keypair);
      }).then(
          [&](bool written) {
            ok = written;
            SetEvent(done);
          },
          [&](kj::Exception&& e) {
            std::fprintf(stderr, "rpc: cannot listen on %s: %s\n", address.c_str(), e.getDescription().cStr());
            ok = false;
            SetEvent(done);
          }));
    });
    WaitForSingleObject(done, INFINITE);
    CloseHandle(done);
  });
  return ok;
}
