// Threads, thread-local storage and thread times. Thread ids are Linux thread ids. A thread handle is
// signalled when the thread ends; its exit code is STILL_ACTIVE until then. Mutexes a thread still owns
// when it ends are abandoned. Threads started elsewhere (std::thread, the runtime's pools) get the same
// bookkeeping the first time they use a handle-related call.
#pragma once

#include <Base/Export.h>
#include <Sync/KernelObject.h>
#include <Sync/Wait.h>

CV_BEGIN_EXPORTS

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x10000;
constexpr DWORD THREAD_ALL_ACCESS = 0x001FFFFF;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

extern "C" {
// A handle with THREAD_ALL_ACCESS and the new thread's id, or null with ERROR_NOT_ENOUGH_MEMORY /
// ERROR_TOO_MANY_TCBS (no more threads). CREATE_SUSPENDED holds the thread until ResumeThread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// The C run time's variant: the handle as an integer, or 0 with errno EAGAIN (no more threads) or EINVAL
// (null start).
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId);
// Previous suspend count (1 for a suspended thread, 0 otherwise), or (DWORD)-1 with ERROR_INVALID_HANDLE.
DWORD ResumeThread(HANDLE thread);
// Ends the calling thread with exitCode (thread-local destructors run).
[[noreturn]] void ExitThread(DWORD exitCode);
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();  // pseudo handle; DuplicateHandle turns it into a real one
DWORD GetThreadId(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Creation and exit times (wall clock; for a thread not made here, creation is when it first used a
// thread or wait call), and the thread's CPU time as user time (kernel time 0, the CPU
// clock does not split them). Works for ended threads (their final CPU time).
BOOL GetThreadTimes(HANDLE thread, LPFILETIME creationTime, LPFILETIME exitTime, LPFILETIME kernelTime,
                    LPFILETIME userTime);

// 1088 slots; a new slot reads null in every thread. TlsGetValue sets ERROR_SUCCESS on success so callers
// can tell a stored null from an error (ERROR_INVALID_PARAMETER).
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
}

// Called on every thread made by CreateThread/_beginthreadex: with DLL_THREAD_ATTACH on the new thread
// before its start routine, with DLL_THREAD_DETACH on it after the routine returns (or ExitThread). The
// module loader installs it to send thread notifications. Returns the previous hook; null removes it.
using CvThreadNotifyHook = void (*)(DWORD reason);
CvThreadNotifyHook CvSetThreadNotifyHook(CvThreadNotifyHook hook);

// Registers work that the calling thread must finish before its end becomes visible: run on that thread when it
// ends (its start routine returned, ExitThread, or the thread-local teardown of a thread made elsewhere), in the
// order registered, before the detach notification, the removal of its message queue and the signalling of its
// handle. So a waiter that sees the handle signalled also sees everything that work released. Each registration
// runs once.
void CvRunAtThreadEnd(void (*work)());

CV_END_EXPORTS
