// Whose later calls a departure (a reference the peer let go) holds up. The peer numbers its apartments and
// sends the caller's number with each call; a release carries none, so what an object's release is ordered
// before follows from what reached whom: the apartments that called the object or were handed it in a reply.
// A release is then done before the later calls of those apartments, while the peer's other apartments (other
// client threads, each with objects of its own) go on. The release of an object that reached the peer another
// way (an argument of a call this process made, a class object), or that a call without a number called or was
// handed, holds up every call of the peer; so does one of an object many apartments had (kMostCallers), which
// keeps the record small. A call without a number waits for every departure (DepartureGate).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class DepartureScope {
 public:
  // Holds up every call of the peer.
  static DepartureScope Everyone() {
    DepartureScope scope;
    scope.everyone_ = true;
    return scope;
  }

  // The peer's apartment numbered caller called the object or was handed it (0: an apartment not named).
  void Note(uint64_t caller) {
    if (everyone_ || Named(caller)) return;
    if (caller == 0 || callers_.size() == kMostCallers) {
      everyone_ = true;
      callers_.clear();
      return;
    }
    callers_.push_back(caller);
  }

  // Whether a call from the apartment numbered caller (0: not named) waits for this departure.
  bool HoldsUp(uint64_t caller) const { return everyone_ || caller == 0 || Named(caller); }

 private:
  bool Named(uint64_t caller) const { return std::find(callers_.begin(), callers_.end(), caller) != callers_.end(); }

  static constexpr size_t kMostCallers = 8;

  bool everyone_ = false;
  std::vector<uint64_t> callers_;  // at most kMostCallers: the apartments of one peer that had the object
};
