// One connection to another computer (I/O thread only): the stream (TLS trusting only what is configured for
// the computer, or a Unix socket, a computer of this machine, guarded by the file system), its two-party
// network and RPC system, and the login the computer offers on it.
#pragma once

#include "ComputerDirectory.h"
#include "RemoteWire.capnp.h"

#include <capnp/rpc-twoparty.h>
#include <kj/compat/tls.h>

struct ComputerLink {
  kj::Own<kj::TlsContext> tls;
  kj::Own<kj::AsyncIoStream> stream;
  kj::Own<capnp::TwoPartyVatNetwork> network;
  kj::Own<capnp::RpcSystem<capnp::rpc::twoparty::VatId>> rpc;

  // I/O thread: connects *link (which must stay where it is) to endpoint; rejected when the computer cannot be
  // reached or its certificate is not the one trusted for it.
  static kj::Promise<void> Open(const ComputerEndpoint& endpoint, ComputerLink* link);
  // The computer's login on an open link.
  cvwire::Login::Client Login();
};
