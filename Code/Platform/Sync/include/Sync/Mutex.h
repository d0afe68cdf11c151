// Mutexes: owned by one thread, recursive for it. A thread (or, for named mutexes, a process) that ends
// holding one abandons it: the next wait acquires it and returns WAIT_ABANDONED. Naming rules as for events
// (see <Sync/Event.h>); creating an existing name ignores initialOwner.
#pragma once

#include <Base/Export.h>
#include <Sync/KernelObject.h>
#include <Sync/Wait.h>

CV_BEGIN_EXPORTS

constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD CREATE_MUTEX_INITIAL_OWNER = 0x1;

extern "C" {
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
// desiredAccess 0 gives FALSE with ERROR_ACCESS_DENIED. Of the generic rights only GENERIC_EXECUTE (and
// GENERIC_ALL) include SYNCHRONIZE; a handle without it cannot be waited on (ERROR_ACCESS_DENIED).
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);
}

CV_END_EXPORTS
