// Per-thread bookkeeping: the thread's kernel object (what a thread handle names), its start and exit
// data, and the mutexes it owns, which it abandons when it ends. Private to this library.
#pragma once

#include <Sync/KernelObject.h>

#include <memory>

namespace cvsync {

class CvSyncObject;

// The calling thread's thread object; made on first use for threads not started by CreateThread.
std::shared_ptr<CvSyncObject> CurrentThreadObject();

// Ownership tracking for abandonment: the calling thread now owns (first acquisition) / no longer owns
// the mutex object.
void NoteMutexOwned(const std::shared_ptr<CvSyncObject>& mutex);
void NoteMutexReleased(CvSyncObject* mutex);

// Adds work for the calling thread's end (CvRunAtThreadEnd).
void RunAtThreadEnd(void (*work)());

// Ends the calling thread's bookkeeping: the work registered for its end, detach notification (for threads made here), queue removal,
// abandoned mutexes, exit code, signalled handle. Runs once; later calls do nothing.
void FinishCurrentThread(DWORD exitCode, bool notify);

}  // namespace cvsync
