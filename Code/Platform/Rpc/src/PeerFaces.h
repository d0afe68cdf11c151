// The interfaces a peer asks of this process's objects, learnt from its QueryInterface calls, so that an object
// a call returns to it can travel with the ones it answers among them (its proxy then needs no round trip to ask
// again). Only what the object itself answers goes back, which the peer could ask anyway. At most kMaxFaces
// interfaces are learnt per peer: each returned object is asked for each of them.
#pragma once

#include "WireValue.h"

#include <ComRuntime/RemoteHooks.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class PeerFaces {
 public:
  static constexpr size_t kMaxFaces = 32;
  using Answers = std::vector<std::pair<uint32_t, std::vector<GUID>>>;

  // Any thread: peer asked an object of ours for iid and the object answers it.
  static void Learn(const std::shared_ptr<CvCallerIdentity>& peer, REFIID iid);
  // The results' apartment thread: for each object results export, the learnt interfaces it answers (by the
  // result's index); objects answering none are left out.
  static Answers Of(const std::shared_ptr<CvCallerIdentity>& peer, const WireValues& results);

 private:
  static std::vector<IID> Known(const std::shared_ptr<CvCallerIdentity>& peer);
};
