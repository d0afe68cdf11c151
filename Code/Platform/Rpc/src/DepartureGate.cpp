// Departures end in any order (on different apartments); a waiting call goes once none it came after is left.
#include "DepartureGate.h"

uint64_t DepartureGate::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_.insert(++begun_);
  return begun_;
}

void DepartureGate::End(uint64_t number) {
  std::vector<kj::Own<kj::CrossThreadPromiseFulfiller<void>>> ready;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(number);
    const uint64_t oldest = running_.empty() ? UINT64_MAX : *running_.begin();
    auto waiter = waiters_.begin();
    while (waiter != waiters_.end()) {
      if (waiter->after < oldest) {
        ready.push_back(kj::mv(waiter->ready));
        waiter = waiters_.erase(waiter);
      } else {
        ++waiter;
      }
    }
  }
  for (auto& fulfiller : ready) fulfiller->fulfill();  // outside the lock: the I/O thread takes it too
}

kj::Maybe<kj::Promise<void>> DepartureGate::Pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_.empty()) return nullptr;
  auto paf = kj::newPromiseAndCrossThreadFulfiller<void>();
  waiters_.push_back({begun_, kj::mv(paf.fulfiller)});
  return kj::mv(paf.promise);
}
