// Fixtures that cost seconds to make and are the same for every test (a registered vault, a database cluster),
// made once per test run and shared by the run's test processes, each of which starts from a copy. Every test runs
// in a process of its own, so the cache is a folder, named by $CORVANA_TEST_CACHE (scripts/test makes one per run
// and removes it at the end). Without it every test makes its fixtures itself, as a test run by hand does.
//
// An entry is a folder filled once: the first process to ask makes it under an exclusive lock on
// <cache>/<name>.lock, in a temporary folder renamed into place only when complete, so a reader sees a whole
// entry or none. A maker that fails leaves no entry (the next process tries again). Entries are named by their
// maker and the test program that asks (its path, size and time), so a rebuilt program never reads an older
// program's fixture.
#pragma once

#include <functional>
#include <string>

class CvTestRunCache {
 public:
  // The entry's folder, made first by make(folder) (given an empty folder, open to every account, to fill; true
  // when complete). Empty when the run has no cache or make failed: the caller makes its fixture itself.
  static std::string Entry(const std::string& name, const std::function<bool(const std::string& folder)>& make);

  // The identity of this test program (a short hex text of its path, size and time), for entry names.
  static std::string ProgramIdentity();
};
