// The interfaces one peer asks of this process's objects, learnt from its QueryInterface calls by the method whose
// reply brought it the object (the object's origin), so that an object a later call of that method returns can
// travel with the ones it answers among them (its proxy then needs no round trip to ask again). Only what the
// object itself answers goes back, which the peer could ask anyway. At most kMaxFaces interfaces are learnt per
// origin: each object such a call returns is asked for each of them. One per connection (see PeerRecord).
#pragma once

#include "WireValue.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class PeerFaces {
 public:
  static constexpr size_t kMaxFaces = 8;
  using Origin = CallOrigin;
  using Answers = std::vector<std::pair<uint32_t, std::vector<GUID>>>;

  // Any thread: the peer asked an object of ours that came from origin for iid, and the object answers it.
  void Learn(const Origin& origin, REFIID iid);
  // The results' apartment thread: for each object results (of a call of origin) export (WireIsExportedObject),
  // the interfaces learnt for origin it answers (by the result's index); objects answering none are left out.
  Answers Of(const Origin& origin, const WireValues& results);

 private:
  std::vector<IID> Known(const Origin& origin);

  std::mutex mutex_;
  std::map<Origin, std::vector<IID>> iids_;  // guarded by mutex_
};
