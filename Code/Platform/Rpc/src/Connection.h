// One connection over a Unix socket, on the I/O thread: its Cap'n Proto vat network and RPC system, and the
// identity of the peer (from the socket's credentials). Server side, the bootstrap capability is the broker
// of this process's local-server class objects, serving this peer; client side, connections are kept per
// socket path and reused. When the peer goes away, every capability it held here is dropped at once.
#pragma once

#include "ComWire.capnp.h"

#include <ComRuntime/RemoteHooks.h>

#include <capnp/message.h>
#include <kj/async-io.h>

#include <functional>
#include <memory>
#include <string>

struct BrokerAnswer {
  cvwire::ComObject::Client object = nullptr;
  std::shared_ptr<CvCallerIdentity> peer;
};

// The bounds every message of a peer is read within.
capnp::ReaderOptions PeerMessageLimits();
// The broker of this process's local-server class objects, serving peer (whose identity its objects' calls see).
// answered, when given, runs once, at the broker's first well-formed request.
kj::Own<cvwire::Broker::Server> NewBroker(std::shared_ptr<CvCallerIdentity> peer,
                                          std::function<void()> answered = {});
// I/O thread: serves an accepted stream until the peer disconnects (or sends what is not a valid message), within
// the bounds of ConnectionGate: its first class-object request counts as its logon.
void ServeConnection(kj::Own<kj::AsyncIoStream> stream);
// I/O thread: asks the server at socketPath for its class object of clsid. Rejected when the server cannot be
// reached; an HRESULT failure of the server comes back as the answer's exception-free hr (see the .cpp).
kj::Promise<BrokerAnswer> AskBroker(const std::string& socketPath, REFCLSID clsid, HRESULT* hr);
