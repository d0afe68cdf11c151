#include "HeldReplies.h"

#include "RpcLoop.h"

HeldReplies& HeldReplies::Instance() {
  static auto* replies = new HeldReplies;  // never destroyed: it lives on the I/O thread, which outlives exit
  return *replies;
}

void HeldReplies::Keep(const CvCallerIdentity* peer, kj::Own<Held> reply) {
  auto earlier = kj::mv(held_[peer]);  // let go after the table is consistent: its destructor sends a message
  held_[peer] = kj::mv(reply);
  earlier = nullptr;
  ArmTimer();
}

void HeldReplies::Release(const CvCallerIdentity* peer) {
  auto found = held_.find(peer);
  if (found == held_.end()) return;
  auto reply = kj::mv(found->second);
  held_.erase(found);
}

void HeldReplies::ArmTimer() {
  if (timerArmed_) return;
  timerArmed_ = true;
  RpcLoop& loop = RpcLoop::Instance();
  loop.Detach(loop.Io().getTimer().afterDelay(kHoldLimit).then([this] {
    timerArmed_ = false;
    auto all = std::move(held_);
    held_.clear();
  }));
}
