// The end of a thread that joined an apartment and never left it: the apartment is left as CoUninitialize
// would leave it, before the thread's end is visible to anyone waiting for its handle.
//
// Two paths reach it. A thread made by CreateThread ends through the thread library, which runs the work
// registered with CvRunAtThreadEnd before it signals the handle. Any thread also ends through its thread-local
// objects: the watcher below lives in a file of its own on purpose. Thread-local objects end in the reverse
// order of their making, and the compiler makes all of one file's thread-local objects together, at the first
// use of any of them. Armed by CoInitialize(Ex) after the thread's state for outgoing calls, its message queue
// and its thread record exist, it ends before them: leaving the apartment releases objects and waits for
// other apartments, which needs all three. Whichever path comes first leaves; the other finds nothing to do.
#include "ApartmentState.h"

#include <Sync/Thread.h>

namespace {

// A plain flag (no destructor), so the thread library's path may still read it after the watcher is gone.
thread_local bool tArmed = false;

void LeaveIfArmed() {
  if (!tArmed) return;
  tArmed = false;
  CvLeaveApartmentAtThreadEnd();
}

struct ThreadEndWatcher {
  bool made = false;
  ~ThreadEndWatcher() { LeaveIfArmed(); }
};
thread_local ThreadEndWatcher tWatcher;

}  // namespace

void CvWatchThreadEnd() {
  if (tArmed) return;
  tWatcher.made = true;  // made now, after the state it needs, so it ends before that state
  tArmed = true;
  CvRunAtThreadEnd(LeaveIfArmed);
}
