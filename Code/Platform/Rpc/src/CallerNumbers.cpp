// A peer the thread never had an answered call to counts as answered up to no release: its calls are named until
// a release for another apartment is made. A peer's entry left behind by an ended connection can only make a call
// to a new peer at the same address unnamed, never named wrongly: its count is no newer than the releases so far.
#include "CallerNumbers.h"

#include <algorithm>

uint64_t CallerNumbers::ForCall(uint64_t apartment, const void* peer, uint64_t releases) const {
  auto found = answered_.find(peer);
  const uint64_t answered = found == answered_.end() ? 0 : found->second;
  return answered == releases ? apartment : 0;
}

void CallerNumbers::Answered(const void* peer, uint64_t releases) {
  if (answered_.size() >= kPeersKept && !answered_.count(peer)) answered_.clear();
  uint64_t& answered = answered_[peer];
  answered = std::max(answered, releases);
}

uint64_t CallerNumbers::FromPeer(int32_t peerProcess, int32_t callerProcess, uint64_t caller) {
  return peerProcess > 0 && callerProcess == peerProcess ? caller : 0;
}
