// The order between one peer's releases and its later calls. A peer that lets an object go and then calls
// another object of ours expects the release done first: what the released object held (a transaction, a lock)
// is free for the call. The release runs on the object's apartment, the call perhaps on another apartment or on
// another pool thread of the MTA, so the order in which their messages arrived does not give it by itself: a
// call waits until every release of its peer that arrived before it has run.
#pragma once

#include <kj/async.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class DepartureGate {
 public:
  // I/O thread, as a release arrives: the departure it starts (its number, for End).
  uint64_t Begin();
  // Any thread: departure number has run (the object's reference is let go).
  void End(uint64_t number);
  // I/O thread, as a call arrives: null when no departure is under way, else a promise fulfilled once every
  // departure begun so far has ended.
  kj::Maybe<kj::Promise<void>> Pending();

 private:
  struct Waiter {
    uint64_t after;  // the last departure begun when the call arrived
    kj::Own<kj::CrossThreadPromiseFulfiller<void>> ready;
  };

  std::mutex mutex_;
  uint64_t begun_ = 0;           // guarded by mutex_
  std::set<uint64_t> running_;   // guarded by mutex_
  std::vector<Waiter> waiters_;  // guarded by mutex_
};
