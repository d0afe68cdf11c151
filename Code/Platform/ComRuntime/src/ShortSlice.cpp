// The threads that carry a call from one thread to the next (a caller waiting for its reply, the remote layer's
// I/O thread, the MTA's pool) each run for microseconds and then wait for the next step. On a machine whose
// processors are all taken, a thread woken with the scheduler's default slice waits for the running thread's
// slice to end (milliseconds) before it runs, and a call crosses several such wake-ups. A thread that asks for the
// shortest slice runs soon after it is woken; it still gets its fair share of the processor, in smaller pieces.
// Kernels before 6.12 ignore the request for normal threads (the call is then as before).
#include <ComRuntime/RemoteHooks.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr uint64_t kShortSliceNs = 100'000;  // the shortest slice the scheduler grants a normal thread

// The kernel's scheduling attributes, as sched_getattr and sched_setattr take them. The kernel's own header cannot
// be used beside the C library's <sched.h> (both define sched_param), and the C library has no wrapper.
struct SchedAttr {
  uint32_t size;
  uint32_t sched_policy;
  uint64_t sched_flags;
  int32_t sched_nice;
  uint32_t sched_priority;
  uint64_t sched_runtime;
  uint64_t sched_deadline;
  uint64_t sched_period;
  uint32_t sched_util_min;
  uint32_t sched_util_max;
};

// Only a normal thread's slice changes: its niceness stays, a thread of another policy is left as it is.
// runtime 0 is the scheduler's default.
void SetSlice(uint64_t runtime) {
  SchedAttr attr{};
  if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.sched_policy != SCHED_OTHER) return;
  attr.size = sizeof attr;
  attr.sched_runtime = runtime;
  (void)syscall(SYS_sched_setattr, 0, &attr, 0);  // refused or ignored: the slice stays as it was
}

}  // namespace

void CvAskShortSlice() {
  thread_local bool asked = false;
  if (asked) return;
  asked = true;
  SetSlice(kShortSliceNs);
}

void CvAskDefaultSlice() { SetSlice(0); }
