// The writes a thread sent ahead through stream proxies: a stream's Write goes out without waiting for its
// reply, so the server writes one piece while the next crosses, and the caller waits only when it has more than
// kCalls pieces in flight (memory stays flat: at most kCalls pieces are on their way). Any other call the thread
// makes through a proxy first waits until every write it sent has its reply, so that it never overtakes them
// (a commit on another object sees the whole content). Calls from other threads are not ordered against these,
// as they are not in a process either. A failed write whose proxy the thread let go before it was reported is
// reported by the thread's next call through any proxy, which does not go out.
#pragma once

#include "AheadFailure.h"

#include <Com/ComBase.h>

#include <memory>

class AheadWindow {
 public:
  static constexpr size_t kCalls = 4;
  static constexpr unsigned kMethodWrite = 4;  // ISequentialStream::Write's vtable slot, the same in IStream

  // One write in flight: signalled by the I/O thread when its reply has come (or its connection ended).
  class Call {
   public:
    Call();
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    bool Made() const { return done_ != nullptr; }
    void Finish();  // I/O thread
    void Wait();    // the caller's thread

   private:
    HANDLE done_;
  };

  // True for the calls that are sent ahead: ISequentialStream::Write, also as a method of IStream.
  static bool Carries(REFIID iid, unsigned method);
  // The calling thread: waits until every write it sent ahead has its reply.
  static void Settle();
  // The calling thread: waits until fewer than kCalls writes it sent are in flight.
  static void MakeRoom();
  // The calling thread: a write it has just handed to the I/O thread.
  static void Add(std::shared_ptr<Call> call);
  // The calling thread lets go of a proxy whose writes failures holds.
  static void Abandon(std::shared_ptr<AheadFailure> failures);
  // The calling thread, once its writes have their replies: the failure of a write whose proxy it let go
  // (S_OK when none), reported now (its error object made the thread's own); the proxies let go are forgotten.
  static HRESULT ReportAbandoned();
  // True when the calling thread let go of such a proxy since its last call.
  static bool HasAbandoned();
  // True when none of the calling thread's writes is in flight.
  static bool Idle();
};
