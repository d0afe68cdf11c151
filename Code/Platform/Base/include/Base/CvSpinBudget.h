// CvSpinBudget: how long a waiter may poll before it sleeps. Waking a sleeping thread costs more than a whole
// local call on many machines (virtual ones above all), so a thread that expects its answer within microseconds
// polls for it first, for about two local round trips, and sleeps only when that has passed.
// A poller that finds it was descheduled while polling stops, and so does every poller of the process for a
// while: the processors are all taken, and polling would only keep the threads it waits for from running. The
// process also stops polling for a while when polls keep ending in vain (answers that take longer than the
// window, as under a heavy load of the server): each such pause is longer than the last, and each poll that
// succeeds shortens the next. Nothing polls in a process that may run on one processor only.
#pragma once

#include <Base/Export.h>

#include <cstdint>

CV_BEGIN_EXPORTS

class CvSpinBudget {
 public:
  CvSpinBudget();  // the window starts now
  ~CvSpinBudget();
  CvSpinBudget(const CvSpinBudget&) = delete;
  CvSpinBudget& operator=(const CvSpinBudget&) = delete;
  // The poller has served something: its window starts again.
  void Restart();
  // False once the window has passed or polling has stopped in the process; true while the poller may go on.
  // A budget let go (or restarted) before it ran out counts as a poll that succeeded.
  bool Continue();

 private:
  int64_t start_ = 0;  // steady clock, ns
  int64_t last_ = 0;   // the previous look at the clock
  bool ended_ = false;  // Continue has answered false
};

CV_END_EXPORTS

inline void CvCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Polls ready() within a budget: true as soon as it answers true, false when the budget is spent.
template <class Ready>
bool CvSpinUntil(Ready&& ready) {
  if (ready()) return true;
  for (CvSpinBudget budget;;) {
    for (int turn = 0; turn < 32; ++turn) {
      CvCpuRelax();
      if (ready()) return true;
    }
    if (!budget.Continue()) return ready();
  }
}
