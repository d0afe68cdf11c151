// The order between one peer's releases and its later calls. A peer that lets an object go and then calls
// another object of ours expects the release done first: what the released object held (a transaction, a lock)
// is free for the call. The release runs on the object's apartment, the call perhaps on another apartment or on
// another pool thread of the MTA, so the order in which their messages arrived does not give it by itself: a
// call waits until every release of its peer that arrived before it, and that its DepartureScope says holds up
// the calling apartment of the peer, has run. An apartment the peer had not called from before a release began
// (a thread that started after another one let its objects go and ended) waits for that release whatever its
// scope, as every call of the peer did before apartments were told apart.
#pragma once

#include "DepartureScope.h"

#include <kj/async.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

class DepartureGate {
 public:
  // I/O thread, as a release arrives: the departure it starts (its number, for End), holding up the later calls
  // that scope names.
  uint64_t Begin(DepartureScope scope = DepartureScope::Everyone());
  // Any thread: departure number has run (the object's reference is let go).
  void End(uint64_t number);
  // I/O thread, as a call of the peer's apartment numbered caller (0: not named) arrives: null when no departure
  // under way holds it up, else a promise fulfilled once every such departure begun so far has ended.
  kj::Maybe<kj::Promise<void>> Pending(uint64_t caller = 0);

 private:
  // The apartments remembered at most: past it they are all forgotten, and each is then new to the departures
  // under way when it calls next (it waits for them all once, as before apartments were told apart).
  static constexpr size_t kKnownCallers = 4096;

  struct Waiter {
    uint64_t after;   // the last departure begun when the call arrived
    uint64_t caller;  // the calling apartment
    uint64_t known;   // the last departure begun when that apartment's first call came
    kj::Own<kj::CrossThreadPromiseFulfiller<void>> ready;
  };
  // With mutex_ held: the last departure begun when caller's first call came (now, for its first call).
  uint64_t KnownSince(uint64_t caller);
  // With mutex_ held: whether a departure numbered up to after that is still running holds up caller, which was
  // first seen after departure known began.
  bool HeldUp(uint64_t caller, uint64_t known, uint64_t after) const;

  std::mutex mutex_;
  uint64_t begun_ = 0;                                // guarded by mutex_
  std::map<uint64_t, DepartureScope> running_;        // guarded by mutex_
  std::vector<Waiter> waiters_;                       // guarded by mutex_
  std::unordered_map<uint64_t, uint64_t> knownSince_;  // guarded by mutex_: by the peer's apartment number
};
