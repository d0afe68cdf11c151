// A machine as loaded as it gets, for the benchmarks that measure calls on a busy machine: while a BusyMachine
// lives, one busy-looping process per processor (none when it is made not busy).
#pragma once

#include <ComRuntime/RemoteHooks.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class BusyMachine {
 public:
  explicit BusyMachine(bool busy) {
    const unsigned processors = busy ? std::max(1u, std::thread::hardware_concurrency()) : 0;
    for (unsigned i = 0; i < processors; ++i) {
      const pid_t child = fork();
      if (child == 0) Spin();
      if (child > 0) spinners_.push_back(child);
    }
    if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the spinners have taken the processors
  }
  ~BusyMachine() {
    for (pid_t child : spinners_) kill(child, SIGKILL);
    for (pid_t child : spinners_) waitpid(child, nullptr, 0);
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  // A spinner is another program's process: a session of its own (the scheduler shares the processors between
  // sessions first, so spinners in the benchmark's own session would take their share from its threads alone),
  // and the scheduler's default slice instead of the short one it inherited from the calling thread.
  [[noreturn]] static void Spin() {
    setsid();
    CvAskDefaultSlice();
    for (volatile unsigned long turns = 0;; turns = turns + 1) {
    }
  }
  std::vector<pid_t> spinners_;
};
