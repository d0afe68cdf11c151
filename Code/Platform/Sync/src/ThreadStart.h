// Thread start plumbing shared by the thread functions and the thread record.
#pragma once

#include "ThreadObject.h"

#include <memory>

namespace cvsync {

// On a thread made here: makes object the calling thread's record.
void AdoptCurrentThread(std::shared_ptr<CvThreadObject> object);
// The exit code the record reports if the thread ends without returning (ExitThread).
void SetPendingExitCode(DWORD code);
// Calls the registered notification hook, if any.
void NotifyThread(DWORD reason);

}  // namespace cvsync
