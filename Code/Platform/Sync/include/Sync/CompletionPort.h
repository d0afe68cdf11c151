// I/O completion ports holding posted packets only (no file is ever associated). Packets come out in the
// order they were posted, each to one waiting thread.
#pragma once

#include <Base/Export.h>
#include <Sync/KernelObject.h>

CV_BEGIN_EXPORTS

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

extern "C" {
// Only CreateIoCompletionPort(INVALID_HANDLE_VALUE, null, 0, threads) makes a port; associating a file
// gives ERROR_INVALID_PARAMETER. Returns the new port handle or null.
HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR completionKey, DWORD threads);
BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR completionKey, LPOVERLAPPED overlapped);
// TRUE with the oldest packet. Timeout: FALSE, *overlapped = null, last error WAIT_TIMEOUT. The port's
// last handle closed while waiting: FALSE, *overlapped = null, ERROR_ABANDONED_WAIT_0.
BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* completionKey, LPOVERLAPPED* overlapped,
                               DWORD milliseconds);
}

CV_END_EXPORTS
