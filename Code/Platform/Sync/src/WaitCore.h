// The one wait loop behind WaitForSingleObject, WaitForMultipleObjects and the message-pumping waits.
#pragma once

#include <Base/Types.h>

#include <atomic>
#include <memory>
#include <vector>

namespace cvsync {

class CvSyncObject;

// Something besides the objects that can end a wait (a thread's message queue): `word` changes whenever
// `ready` may have become true; `ready` runs on the waiting thread and may do work (deliver sent messages).
// `sleepers` (may be null) counts the waiting thread in for the time of each futex wait, as its waker expects.
struct WaitExtra {
  std::atomic<uint32_t>* word;
  std::atomic<uint32_t>* sleepers;
  bool (*ready)(void* context);
  void* context;
};

// Resolves handles (SYNCHRONIZE needed; GetCurrentThread() names the caller's thread, GetCurrentProcess() its
// process, which never becomes signalled). False with the last error set (ERROR_INVALID_HANDLE,
// ERROR_ACCESS_DENIED).
bool ResolveWaitHandles(DWORD count, const HANDLE* handles, std::vector<std::shared_ptr<CvSyncObject>>* out);

// WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_OBJECT_0 + objects.size() (extra ready), WAIT_TIMEOUT or
// WAIT_FAILED (ERROR_INVALID_PARAMETER: the same object twice in a wait-all).
DWORD WaitObjects(const std::vector<std::shared_ptr<CvSyncObject>>& objects, bool waitAll, DWORD milliseconds,
                  const WaitExtra* extra);

}  // namespace cvsync
