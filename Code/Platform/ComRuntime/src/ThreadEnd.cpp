// The end of a thread that joined an apartment and never left it: the apartment is left as CoUninitialize
// would leave it.
//
// This thread-local object lives in a file of its own on purpose. Thread-local objects end in the reverse
// order of their making, and the compiler makes all of one file's thread-local objects together, at the first
// use of any of them. Armed by CoInitialize(Ex) after the thread's state for outgoing calls, its message queue
// and its thread record exist, it ends before them: leaving the apartment releases objects and waits for
// other apartments, which needs all three.
#include "ApartmentState.h"

namespace {

struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    if (armed) CvLeaveApartmentAtThreadEnd();
  }
};
thread_local ThreadEnd tEnd;

}  // namespace

void CvWatchThreadEnd() { tEnd.armed = true; }
