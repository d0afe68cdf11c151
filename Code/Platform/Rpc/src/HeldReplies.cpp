#include "HeldReplies.h"

#include "RpcLoop.h"

#include <kj/exception.h>

HeldReplies& HeldReplies::Instance() {
  static auto* replies = new HeldReplies;  // never destroyed: it lives on the I/O thread, which outlives exit
  return *replies;
}

void HeldReplies::Drop(kj::Own<Held> reply) {
  // A finish that cannot go (its connection is gone) leaves nothing to tell: the peer forgets the answer anyway.
  // Never thrown on, since replies are let go in destructors, timers and right after a request was sent.
  kj::runCatchingExceptions([&] { reply = nullptr; });
}

void HeldReplies::Keep(const CvCallerIdentity* peer, kj::Own<Held> reply) {
  auto& slot = held_[peer];
  auto earlier = kj::mv(slot);  // let go after the table is consistent: its destructor sends a message
  slot = kj::mv(reply);
  Drop(kj::mv(earlier));
  ArmTimer();
}

void HeldReplies::Release(const CvCallerIdentity* peer) {
  auto found = held_.find(peer);
  if (found == held_.end()) return;
  auto reply = kj::mv(found->second);
  held_.erase(found);
  Drop(kj::mv(reply));
}

void HeldReplies::ArmTimer() {
  if (timerArmed_) return;
  timerArmed_ = true;
  RpcLoop& loop = RpcLoop::Instance();
  loop.Detach(loop.Io().getTimer().afterDelay(kHoldLimit).then([this] {
    timerArmed_ = false;
    auto all = std::move(held_);
    held_.clear();
    for (auto& kept : all) Drop(kj::mv(kept.second));
  }));
}
