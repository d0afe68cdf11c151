// The interfaces a peer asks of this process's objects, learnt from its QueryInterface calls by the method whose
// reply brought it the object (the object's origin), so that an object a later call of that method returns can
// travel with the ones it answers among them (its proxy then needs no round trip to ask again). Only what the
// object itself answers goes back, which the peer could ask anyway. At most kMaxFaces interfaces are learnt per
// peer and origin: each object such a call returns is asked for each of them.
#pragma once

#include "WireValue.h"

#include <ComRuntime/RemoteHooks.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class PeerFaces {
 public:
  static constexpr size_t kMaxFaces = 8;
  // The method (interface and number) whose reply brought the peer an object; none for class objects.
  struct Origin {
    GUID iid{};
    uint16_t method = 0;
    bool operator<(const Origin& other) const;
  };
  using Answers = std::vector<std::pair<uint32_t, std::vector<GUID>>>;

  // Any thread: peer asked an object of ours that came from origin for iid, and the object answers it.
  static void Learn(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin, REFIID iid);
  // The results' apartment thread: for each object results (of a call of origin) export, the interfaces learnt
  // for origin it answers (by the result's index); objects answering none are left out.
  static Answers Of(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin, const WireValues& results);

 private:
  static std::vector<IID> Known(const std::shared_ptr<CvCallerIdentity>& peer, const Origin& origin);
};
