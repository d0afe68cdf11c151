// Which data stores this process's index has caught up with: a filter run over the data store ended with every
// object it gathered indexed since the process started. Runs take their turn one at a time in the process (so a data
// store's last run never moves back), and a run is made only over a data store the index is behind on: none made
// since the start, the last one failed, was stopped or found the search off, or a notified object could not be
// indexed. A data store caught up with is kept current by its notifications alone, not read again after each.
#pragma once

#include <mutex>
#include <set>
#include <string>

class FtIndexCatchUpState {
 public:
  // The turn every run holds from its decision to run to its end.
  static std::mutex& Turn();
  static bool Behind(const std::u16string& store);
  static void MarkCaughtUp(const std::u16string& store);
  static void MarkBehind(const std::u16string& store);

 private:
  static std::mutex& Guard();
  static std::set<std::u16string>& CaughtUp();  // guarded by Guard()
};
