// The numbers calls name their calling apartment by (the call's caller and callerProcess in ComWire.capnp), on
// both ends of a connection.
//
// Caller's side, one per thread: a call is named by its apartment's number unless a release was made for another
// apartment (a proxy handed to another apartment of this process and let go there is released on the thread that
// had it, or a proxy let go off its own thread) since the thread last had a call to the same peer answered. The
// peer orders a release only before the later calls of the apartments it knows had the object, and cannot know the
// apartment such a release was made for: so the thread's calls to that peer go unnamed (the peer holds each up
// behind every release that came before it) until one of them has its reply. A write sent ahead has no reply to
// wait for, so it never counts as answered.
//
// Callee's side: a number counts only from the process at the other end of the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class CallerNumbers {
 public:
  // What a call of this thread, in the apartment numbered apartment, to peer names its caller by, when releases
  // made for another apartment have been made in this process so far: apartment, or 0.
  uint64_t ForCall(uint64_t apartment, const void* peer, uint64_t releases) const;
  // A call of this thread to peer, made when releases releases for another apartment had been made, has its reply.
  void Answered(const void* peer, uint64_t releases);

  // The number a call names its caller by, as the callee takes it: caller when callerProcess is the process at the
  // other end of the connection (peerProcess, from the socket: not positive when unknown, as for another
  // computer's); 0 otherwise (a call that process passes on for a third one, whose numbers mean nothing here).
  static uint64_t FromPeer(int32_t peerProcess, int32_t callerProcess, uint64_t caller);

 private:
  // The peers remembered at most; past it they are all forgotten (each then gets one more unnamed call).
  static constexpr size_t kPeersKept = 64;

  std::unordered_map<const void*, uint64_t> answered_;  // per peer: the releases its last answered call came after
};
