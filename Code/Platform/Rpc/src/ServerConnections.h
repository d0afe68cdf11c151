// The connections other processes and computers opened to this process, and the listeners that accept them. They
// are closed together when the server stops serving: a client then sees its connection end (RPC_E_DISCONNECTED),
// never its objects disconnected one by one while the server's apartments end.
#pragma once

#include <kj/async.h>

class ServerConnections {
 public:
  // I/O thread: keeps a listener's accept loop (or a connection still in its handshake) until it ends or Close.
  static void Listen(kj::Promise<void>&& task);
  // I/O thread: keeps a connection until its peer leaves or Close. After Close it is ended at once.
  static void Serve(kj::Promise<void>&& connection);
  // I/O thread: ends every connection and listener kept here; later connections are ended as they come.
  static void Close();
};
