// The I/O-error loop: one scenario rerun with the 1st, 2nd, 3rd... counted file operation failing, each run
// checked against the model of the store, until a run gets through without meeting its fault.
//
// For N = 1 .. maxRuns: run(N) makes the store's before-state, runs the scenario with the Nth call failing (for
// instance through FaultVfs::Run) and returns what it saw; check(seen) then reopens the store and compares it with
// the model, with GoogleTest assertions. The loop stops after the first run with no fault (the scenario's every
// call was tried), after the first N with a failed assertion (one clear report rather than one per later N), or at
// maxRuns, which fails the test: a scenario that never ends is itself a fault. Every assertion inside carries the
// run's N and its failed call. Returns the number of runs.
#pragma once

#include <TestSupport/FaultVfs.h>

#include <cstdint>
#include <functional>

uint64_t RunFaultLoop(uint64_t maxRuns, const std::function<FaultRun(uint64_t n)>& run,
                      const std::function<void(const FaultRun&)>& check);
