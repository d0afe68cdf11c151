// What this process keeps for the peer of one connection while the connection lives: the gate that orders the
// peer's releases before its later calls, and the interfaces it asks of this process's objects. One record per
// connection, shared by every capability the connection is served.
#pragma once

#include "DepartureGate.h"
#include "PeerFaces.h"

#include <ComRuntime/RemoteHooks.h>

#include <memory>

class PeerRecord {
 public:
  // I/O thread: the record of peer's connection, made on its first use. The records of connections that have
  // ended go when a new connection's is made (what still holds one keeps it alive).
  static std::shared_ptr<PeerRecord> Of(const std::shared_ptr<CvCallerIdentity>& peer);

  // Shared: a departure under way keeps its gate after the capability that began it is gone.
  const std::shared_ptr<DepartureGate>& Gate() const { return gate_; }
  PeerFaces& Faces() { return faces_; }

 private:
  std::shared_ptr<DepartureGate> gate_ = std::make_shared<DepartureGate>();
  PeerFaces faces_;
};
