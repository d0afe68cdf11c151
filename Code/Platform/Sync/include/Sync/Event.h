// Events, manual or auto reset, unnamed or named. Named objects are shared by every process on this state
// root (run/objects/<encoded name>); names are case-sensitive, a "Global\" or "Local\" prefix is dropped and
// any other "\" gives ERROR_BAD_PATHNAME. Creating an existing name opens it (last error
// ERROR_ALREADY_EXISTS, arguments then ignored); a name of another kind gives ERROR_INVALID_HANDLE.
#pragma once

#include <Base/Export.h>
#include <Sync/KernelObject.h>
#include <Sync/Wait.h>

CV_BEGIN_EXPORTS

constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;
constexpr DWORD CREATE_EVENT_MANUAL_RESET = 0x1;
constexpr DWORD CREATE_EVENT_INITIAL_SET = 0x2;

extern "C" {
// A new handle with every right, or null with the last error. Last error ERROR_SUCCESS for a new object.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
// A handle with desiredAccess, or null: ERROR_FILE_NOT_FOUND (no such name), ERROR_INVALID_HANDLE (other
// kind), ERROR_INVALID_PARAMETER (null name), ERROR_BAD_PATHNAME.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// These need EVENT_MODIFY_STATE (else ERROR_ACCESS_DENIED).
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Sets and resets at once, releasing the threads waiting at that moment that observe it; as on the
// platform a waiter that is between two checks can miss a pulse.
BOOL PulseEvent(HANDLE event);
}

CV_END_EXPORTS
