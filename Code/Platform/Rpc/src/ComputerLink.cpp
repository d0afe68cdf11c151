#include "ComputerLink.h"

#include "Connection.h"
#include "RpcLoop.h"

#include <fstream>
#include <sstream>

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

kj::Own<kj::TlsContext> ClientTls(const ComputerEndpoint& endpoint) {
  kj::TlsContext::Options options;
  // Both ends negotiate TLS 1.3 (OpenSSL's highest); kj's options cannot name a minimum above 1.2.
  options.minVersion = kj::TlsVersion::TLS_1_2;
  kj::Vector<kj::TlsCertificate> trusted;
  if (!endpoint.trustedFile.empty()) {
    // Only what is configured for this computer is trusted (a damaged file throws: the computer is unreachable).
    options.useSystemTrustStore = false;
    trusted.add(kj::TlsCertificate(ReadWhole(endpoint.trustedFile).c_str()));
  }
  auto certificates = trusted.releaseAsArray();
  options.trustedCertificates = certificates;
  return kj::heap<kj::TlsContext>(kj::mv(options)).attach(kj::mv(certificates));
}

}  // namespace

kj::Promise<void> ComputerLink::Open(const ComputerEndpoint& endpoint, ComputerLink* link) {
  link->tls = ClientTls(endpoint);
  auto& io = RpcLoop::Instance().Io();
  const bool unixSocket = endpoint.address.front() == '/';
  auto connected = io.getNetwork()
                       .parseAddress(unixSocket ? kj::str("unix:", endpoint.address.c_str())
                                                : kj::str(endpoint.address.c_str()))
                       .then([](kj::Own<kj::NetworkAddress> address) { return address->connect(); });
  auto* tls = unixSocket ? nullptr : link->tls.get();
  auto hostName = kj::str(endpoint.hostName.c_str());
  return connected
      .then([tls, hostName = kj::mv(hostName)](kj::Own<kj::AsyncIoStream> raw) mutable {
        if (!tls) return kj::Promise<kj::Own<kj::AsyncIoStream>>(kj::mv(raw));
        return tls->wrapClient(kj::mv(raw), hostName);
      })
      .then([link](kj::Own<kj::AsyncIoStream> stream) {
        link->stream = kj::mv(stream);
        link->network = kj::heap<capnp::TwoPartyVatNetwork>(*link->stream, capnp::rpc::twoparty::Side::CLIENT,
                                                            PeerMessageLimits());
        link->rpc = kj::heap<capnp::RpcSystem<capnp::rpc::twoparty::VatId>>(capnp::makeRpcClient(*link->network));
      });
}

cvwire::Login::Client ComputerLink::Login() {
  capnp::MallocMessageBuilder message;
  auto vat = message.initRoot<capnp::rpc::twoparty::VatId>();
  vat.setSide(capnp::rpc::twoparty::Side::SERVER);
  return rpc->bootstrap(vat).castAs<cvwire::Login>();
}
