// How a server that a client's activation started tells that client why it could not start. The server is started
// detached (the client never sees its exit status), so the client hands it one end of a socket pair, named in its
// environment; a server whose start fails writes its failure there before it ends, and the activation answers that
// failure instead of a bare "the server could not be started".
#pragma once

#include <Base/Errors.h>

#include <string>

class StartFailureChannel {
 public:
  // The client's side, made before the server is started: Usable() false when no socket pair could be made (the
  // server is then started without one).
  StartFailureChannel();
  ~StartFailureChannel();
  StartFailureChannel(const StartFailureChannel&) = delete;
  StartFailureChannel& operator=(const StartFailureChannel&) = delete;

  bool Usable() const { return clientEnd_ >= 0; }
  // The server's end, kept open across exec in the server (the started process clears its close-on-exec flag).
  int ServerEnd() const { return serverEnd_; }
  // The environment entry that names the server's end to the started process.
  std::string EnvironmentEntry() const;
  // Closes the client's copy of the server's end, once the server was started.
  void CloseServerEnd();
  // Once the server ended: the failure it reported, or otherwise.
  HRESULT ReportedFailure(HRESULT otherwise) const;

  // The server's side. At the remote layer's load: the end this process was handed, if any, is kept for Report and
  // closed on exec, so that nothing this process starts inherits it.
  static void Adopt();
  // Tells the client that started this process why its start failed (nothing when no client started it).
  static void Report(HRESULT failure);

 private:
  int clientEnd_ = -1;
  int serverEnd_ = -1;
};
