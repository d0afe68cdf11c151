// The server side's bounds on the connections of its peers (a peer is an account of this computer on a Unix
// socket, an address over TCP). Anyone who reaches a socket can open connections, so: a connection that has not
// logged on (TLS handshake and login, or a first class-object request on a local socket) within the logon
// timeout is closed; connections that have not logged on are bounded per peer and in all (a quarter of the file
// table), the oldest giving way to a new one; a peer's connections in all are bounded, further ones refused; and
// an accept that fails (a full file table) is retried after a pause instead of ending the listener. A connection
// is taken only once what had arrived on those taken before it by the loop's first poll after the last one was
// taken has been read and the requests in it run, so that a client that asks at once logs on before newer
// connections of its account can push it out.
// Settings (HKLM\SOFTWARE\Corvana\Rpc, REG_DWORD, read once): "LogonTimeout" (milliseconds, 30000),
// "WaitingConnectionsPerPeer" (16), "ConnectionsPerPeer" (256).
#pragma once

#include <kj/async-io.h>

#include <functional>
#include <memory>
#include <string>

class ConnectionGate {
 public:
  // One admitted connection; it counts against its peer while it lives.
  struct Ticket;
  using Admit = std::function<void(kj::Own<kj::AsyncIoStream>)>;

  // I/O thread: accepts from listener for good and hands each connection to admit.
  static kj::Promise<void> AcceptLoop(kj::Own<kj::ConnectionReceiver> listener, Admit admit);
  // I/O thread: a ticket for a new connection of peer, or null when the peer has as many as it may.
  static std::shared_ptr<Ticket> Enter(const std::string& peer);
  // I/O thread: serving, ended early when the ticket's connection is closed by the bounds or the timeout.
  static kj::Promise<void> Guard(std::shared_ptr<Ticket> ticket, kj::Promise<void> serving);
  // I/O thread: the ticket's connection logged on; the timeout and the giving way no longer apply to it.
  static void LoggedOn(const std::weak_ptr<Ticket>& ticket);
  // How long a connection has to log on.
  static kj::Duration LogonTimeout();
  // The peer of an accepted stream: "uid:<n>" on a Unix socket, "ip:<address>" over TCP.
  static std::string PeerOf(kj::AsyncIoStream& stream);
};
