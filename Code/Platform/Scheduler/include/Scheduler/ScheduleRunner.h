// The core of the "Schedule" service: on each Tick it rereads the work items that changed and starts each item
// whose next trigger time has come, under the item's account, recording the run in the item's file.
//
// Which runs count: for each item, the trigger times after a point "from" up to now. "from" is the later of the
// item's last recorded run and the minute before its file was last written, so an item saved with a trigger
// for the current minute runs, a trigger time that passed before the item was saved does not, and no scheduled
// time runs twice (its run is recorded in the file before the program starts).
//
// A run: the account's password is read back from its protected blob and checked by LogonUserW (batch logon);
// the program is started directly (never through a shell) with the arguments its parameters split into, in its
// working directory, as the account's Unix user (a service running as root switches to it; another service
// runs only items of its own account). The status, the exit code, and the failure that kept a run from starting
// are written back to the item.
#pragma once

#include <Base/Export.h>

#include <memory>

CV_BEGIN_EXPORTS

class CvScheduleRunner {
 public:
  CvScheduleRunner();
  // Waits for the programs it started and records their ends.
  ~CvScheduleRunner();
  CvScheduleRunner(const CvScheduleRunner&) = delete;
  CvScheduleRunner& operator=(const CvScheduleRunner&) = delete;

  // One pass over tasks/ at the current local time. Not reentrant: one thread calls it.
  void Tick();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

CV_END_EXPORTS
