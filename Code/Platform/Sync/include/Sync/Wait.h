// Waiting for kernel objects (events, mutexes, semaphores, threads). A wait on a mutex acquires it, on a
// semaphore takes one unit, on an auto-reset event resets it; a wait on a thread handle waits for its end.
// Named objects are waited for across processes. Sleep lives in <Base/Time.h>.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_TIMEOUT (258) is in <Base/Errors.h>.

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

extern "C" {
// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended holding it; the caller now owns it),
// WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE / ERROR_ACCESS_DENIED (no SYNCHRONIZE right).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
// 1..64 handles (else WAIT_FAILED, ERROR_INVALID_PARAMETER). Wait-any: the lowest signalled index i gives
// WAIT_OBJECT_0 + i or WAIT_ABANDONED_0 + i; only that object is acquired. Wait-all: every object is
// acquired at once (atomically within the process), the result is WAIT_OBJECT_0, or WAIT_ABANDONED_0 + i
// when the object at i was an abandoned mutex.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable);
}

CV_END_EXPORTS
