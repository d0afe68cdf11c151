// Thread creation, identity, exit codes and times.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Sync/Thread.h>

#include "ThreadObject.h"
#include "ThreadRecord.h"
#include "ThreadStart.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cvsync {
namespace {

std::atomic<CvThreadNotifyHook> g_hook{nullptr};

// The calling thread's id, cached; a forked child's only thread has a new id, so the cache is cleared.
thread_local DWORD t_tid = 0;
void ClearTidInChild() { t_tid = 0; }
[[maybe_unused]] const int g_atFork = pthread_atfork(nullptr, nullptr, ClearTidInChild);

struct StartData {
  std::shared_ptr<CvThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  void* parameter;
};

void* Trampoline(void* raw) {
  std::unique_ptr<StartData> data(static_cast<StartData*>(raw));
  AdoptCurrentThread(data->object);
  data->object->WaitWhileSuspended();
  NotifyThread(DLL_THREAD_ATTACH);
  DWORD code = data->start(data->parameter);
  FinishCurrentThread(code, true);
  return nullptr;
}

// Starts the thread; returns 0 or an errno value.
int Launch(const std::shared_ptr<CvThreadObject>& object, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
           void* parameter) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    SIZE_T minimum = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    SIZE_T size = stackSize < minimum ? minimum : (stackSize + 0xFFFF) & ~SIZE_T{0xFFFF};
    pthread_attr_setstacksize(&attr, size);
  }
  auto* data = new StartData{object, start, parameter};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, Trampoline, data);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete data;
    return rc;
  }
  object->WaitStarted();
  return 0;
}

struct CrtStart {
  unsigned (*start)(void*);
  void* argument;
};

DWORD CrtTrampoline(void* raw) {
  CrtStart s = *static_cast<CrtStart*>(raw);
  delete static_cast<CrtStart*>(raw);
  return s.start(s.argument);
}

std::shared_ptr<CvThreadObject> ThreadOf(HANDLE thread) {
  if (thread == CV_CURRENT_THREAD_HANDLE) return std::static_pointer_cast<CvThreadObject>(CurrentThreadObject());
  return CvReferenceHandleAs<CvThreadObject>(thread, CvObjectType::Thread, 0);
}

FILETIME FromTicks(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

void NotifyThread(DWORD reason) {
  if (CvThreadNotifyHook hook = g_hook.load()) hook(reason);
}

}  // namespace cvsync

using cvsync::CvThreadObject;

CvThreadNotifyHook CvSetThreadNotifyHook(CvThreadNotifyHook hook) { return cvsync::g_hook.exchange(hook); }

void CvRunAtThreadEnd(void (*work)()) { cvsync::RunAtThreadEnd(work); }

extern "C" {

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    auto object = std::make_shared<CvThreadObject>((flags & CREATE_SUSPENDED) ? 1 : 0);
    HANDLE h = CvInsertHandle(object, THREAD_ALL_ACCESS);
    if (!h) return nullptr;
    if (int rc = cvsync::Launch(object, stackSize, start, parameter)) {
      CloseHandle(h);
      SetLastError(rc == EAGAIN ? ERROR_TOO_MANY_TCBS : ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (threadId) *threadId = object->ThreadId();
    return h;
  });
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId) {
  if (!start) {
    errno = EINVAL;
    return 0;
  }
  auto* s = new (std::nothrow) cvsync::CrtStart{start, argument};
  if (!s) {
    errno = EAGAIN;
    return 0;
  }
  DWORD tid = 0;
  HANDLE h = CreateThread(nullptr, stackSize, cvsync::CrtTrampoline, s, initFlag, &tid);
  if (!h) {
    delete s;
    errno = GetLastError() == ERROR_INVALID_PARAMETER ? EINVAL : EAGAIN;
    return 0;
  }
  if (threadId) *threadId = tid;
  return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = cvsync::ThreadOf(thread);
  return object ? object->Resume() : static_cast<DWORD>(-1);
}

void ExitThread(DWORD exitCode) {
  cvsync::SetPendingExitCode(exitCode);
  pthread_exit(nullptr);
}

DWORD GetCurrentThreadId() {
  DWORD& tid = cvsync::t_tid;
  if (tid == 0) tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

HANDLE GetCurrentThread() { return CV_CURRENT_THREAD_HANDLE; }

DWORD GetThreadId(HANDLE thread) {
  auto object = cvsync::ThreadOf(thread);
  return object ? object->ThreadId() : 0;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = cvsync::ThreadOf(thread);
  if (!object) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

BOOL GetThreadTimes(HANDLE thread, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                    LPFILETIME userTime) {
  auto object = cvsync::ThreadOf(thread);
  if (!object) return FALSE;
  if (!creationTime || !exitTime || !kernelTime || !userTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *creationTime = object->CreationTime();
  *exitTime = object->ExitTime();
  *kernelTime = FILETIME{0, 0};
  *userTime = cvsync::FromTicks(object->CpuTime100ns());
  return TRUE;
}

}  // extern "C"
