// Semaphores: a count between 0 and a maximum; a wait takes one unit. Naming rules as for events (see
// <Sync/Event.h>).
#pragma once

#include <Base/Export.h>
#include <Sync/KernelObject.h>
#include <Sync/Wait.h>

CV_BEGIN_EXPORTS

constexpr DWORD SEMAPHORE_MODIFY_STATE = 0x0002;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003;

extern "C" {
// ERROR_INVALID_PARAMETER unless 0 <= initialCount <= maximumCount and maximumCount > 0.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// Needs SEMAPHORE_MODIFY_STATE. Past the maximum: FALSE, ERROR_TOO_MANY_POSTS, count unchanged.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
}

CV_END_EXPORTS
