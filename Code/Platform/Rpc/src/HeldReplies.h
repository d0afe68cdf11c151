// The last reply of each connection, kept a moment on the I/O thread. Letting a reply go sends the peer its
// "finish" message (the peer then forgets the answer). Sent at once, that message wakes the peer's I/O thread a
// second time for every call; kept until the caller's next request has gone out, it travels right behind that
// request and the peer reads both in one wake-up. A reply is let go when the next request on its connection has
// been sent, before a proxy of the connection lets its object go (so the peer sees the finish before the
// release, as it would without the wait), and at the latest kHoldLimit after it came.
#pragma once

#include <ComRuntime/RemoteHooks.h>

#include <kj/async.h>
#include <kj/time.h>

#include <map>

class HeldReplies {
 public:
  static constexpr kj::Duration kHoldLimit = 10 * kj::MILLISECONDS;

  // I/O thread: the process's table.
  static HeldReplies& Instance();

  // I/O thread: keeps reply (any owner of a reply) for its connection (peer), letting go the one kept before.
  template <class Reply>
  void Hold(const CvCallerIdentity* peer, Reply&& reply) {
    Keep(peer, kj::heap<Holder<Reply>>(kj::mv(reply)));
  }
  // I/O thread: lets go the reply kept for peer's connection, if any.
  void Release(const CvCallerIdentity* peer);

 private:
  struct Held {
    virtual ~Held() noexcept(false) = default;  // a reply's destructor may throw (its message fails to go)
  };
  template <class Reply>
  struct Holder final : Held {
    explicit Holder(Reply&& r) : reply(kj::mv(r)) {}
    Reply reply;
  };

  void Keep(const CvCallerIdentity* peer, kj::Own<Held> reply);
  // Lets reply go, its failure to send the finish swallowed.
  static void Drop(kj::Own<Held> reply);
  // Lets every kept reply go once kHoldLimit has passed (one timer for all connections).
  void ArmTimer();

  std::map<const CvCallerIdentity*, kj::Own<Held>> held_;
  bool timerArmed_ = false;
};
