// Departures end in any order (on different apartments); a waiting call goes once none it came after and that
// holds it up is left.
#include "DepartureGate.h"

#include <utility>

uint64_t DepartureGate::Begin(DepartureScope scope) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_.emplace(++begun_, std::move(scope));
  return begun_;
}

void DepartureGate::End(uint64_t number) {
  std::vector<kj::Own<kj::CrossThreadPromiseFulfiller<void>>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(number);
    auto waiter = waiters_.begin();
    while (waiter != waiters_.end()) {
      if (!HeldUp(waiter->caller, waiter->known, waiter->after)) {
        ready.push_back(kj::mv(waiter->ready));
        waiter = waiters_.erase(waiter);
      } else {
        ++waiter;
      }
    }
  }
  for (auto& fulfiller : ready) fulfiller->fulfill();  // outside the lock: the I/O thread takes it too
}

kj::Maybe<kj::Promise<void>> DepartureGate::Pending(uint64_t caller) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t known = KnownSince(caller);
  if (!HeldUp(caller, known, begun_)) return nullptr;
  auto paf = kj::newPromiseAndCrossThreadFulfiller<void>();
  waiters_.push_back({begun_, caller, known, kj::mv(paf.fulfiller)});
  return kj::mv(paf.promise);
}

uint64_t DepartureGate::KnownSince(uint64_t caller) {
  if (caller == 0) return begun_;  // not named: every departure holds it up anyway
  if (knownSince_.size() >= kKnownCallers && !knownSince_.count(caller)) knownSince_.clear();
  return knownSince_.try_emplace(caller, begun_).first->second;
}

bool DepartureGate::HeldUp(uint64_t caller, uint64_t known, uint64_t after) const {
  for (auto departure = running_.begin(); departure != running_.end() && departure->first <= after; ++departure) {
    if (departure->first <= known || departure->second.HoldsUp(caller)) return true;
  }
  return false;
}
