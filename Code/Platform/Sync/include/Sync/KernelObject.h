// The process's typed handle table, shared by every kernel-object stand-in (events, mutexes, semaphores,
// threads and completion ports here; files, find handles, tokens, pipes in other areas).
//
// Ownership: the table holds one std::shared_ptr per handle. CloseHandle drops it; the object itself is
// destroyed when the last handle is closed and no call in progress still holds a reference (calls take
// their own shared_ptr from CvReferenceHandle, so closing a handle under a waiting thread is safe).
// Thread safety: every function here may be called from any thread; the table has its own lock, objects
// guard their own state.
// Handle values are non-zero multiples of 4 below 2^31, never INVALID_HANDLE_VALUE or a pseudo handle; a
// value is not reused soon after CloseHandle, so a stale handle gives ERROR_INVALID_HANDLE. The two low bits
// are ignored: a value with them set (a caller's tag) names the same handle.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <memory>
#include <string>

CV_BEGIN_EXPORTS

struct CvSyncState;

// The kinds the table tells apart. Other areas add theirs to this list (values are never reused).
enum class CvObjectType : uint32_t {
  Event = 1,
  Mutex = 2,
  Semaphore = 3,
  Thread = 4,
  CompletionPort = 5,
  Process = 6,
  File = 7,
  FindFile = 8,
  Token = 9,
  Pipe = 10,
  Other = 100,
};

// Base of every object a HANDLE can name. Derived classes hold their own state and lock.
class CvKernelObject {
 public:
  virtual ~CvKernelObject() = default;
  virtual CvObjectType Type() const = 0;
  // The waitable state used by WaitForSingleObject and friends, or null (the default) when the object
  // cannot be waited for (the wait then fails with ERROR_INVALID_HANDLE). Only this library's objects
  // (events, mutexes, semaphores, threads) are waitable so far; an area needing a waitable object of its
  // own (a process handle) gets a public way to make and signal one when it needs it.
  virtual CvSyncState* WaitState() { return nullptr; }
  // Called by CloseHandle, outside the table's lock, when the object's last handle goes (references held
  // by calls in progress may remain). Default: nothing.
  virtual void OnLastHandleClosed() {}
  // What another process needs to make its own copy of this object (DuplicateHandle into another process), or
  // "" (the default) when the object cannot leave its process. The area that defines a type which can leave
  // registers the importer that reads this record back (CvRegisterHandleImporter).
  virtual std::string TransferRecord() const { return {}; }

 private:
  friend class CvHandleTable;
  int handleCount_ = 0;  // guarded by the handle table's lock
};

// Access rights (SYNCHRONIZE, GENERIC_*, MAXIMUM_ALLOWED, ...) are in <Base/Types.h>.
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// Process rights: only duplication into the process is built.
constexpr DWORD PROCESS_DUP_HANDLE = 0x40;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x400;
constexpr DWORD PROCESS_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF;

// Adds a handle for object with the given granted access. Returns null (ERROR_NOT_ENOUGH_MEMORY) when
// the table is full. The table shares ownership of object.
HANDLE CvInsertHandle(std::shared_ptr<CvKernelObject> object, DWORD grantedAccess);

// The object behind handle if it is of type and was granted every bit of requiredAccess; else null with
// last error ERROR_INVALID_HANDLE (closed, unknown or of another type) or ERROR_ACCESS_DENIED. The caller
// shares ownership of the result. Pseudo handles are not resolved here (each caller decides).
std::shared_ptr<CvKernelObject> CvReferenceHandle(HANDLE handle, CvObjectType type, DWORD requiredAccess);
// Same without a type check (waits and duplication).
std::shared_ptr<CvKernelObject> CvReferenceAnyHandle(HANDLE handle, DWORD requiredAccess);

template <class T>
std::shared_ptr<T> CvReferenceHandleAs(HANDLE handle, CvObjectType type, DWORD requiredAccess) {
  return std::static_pointer_cast<T>(CvReferenceHandle(handle, type, requiredAccess));
}

// Makes the object a TransferRecord of another process describes; null for a record it cannot read.
using CvHandleImporter = std::shared_ptr<CvKernelObject> (*)(const std::string& record);
// Registers the importer of a type (once per type, when the defining library loads).
void CvRegisterHandleImporter(CvObjectType type, CvHandleImporter importer);

// Pseudo handles: they name the caller's process and thread without being in the table. A wait on the
// process pseudo handle never ends before its timeout (the caller's process has not ended).
inline HANDLE const CV_CURRENT_PROCESS_HANDLE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
inline HANDLE const CV_CURRENT_THREAD_HANDLE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

extern "C" {
// FALSE with ERROR_INVALID_HANDLE for null, closed or unknown handles; TRUE for the pseudo handles.
BOOL CloseHandle(HANDLE handle);
// A handle to a live process of this machine (its pid and start time, so a reused pid is not taken for it):
// ERROR_INVALID_PARAMETER for no such process. It cannot be waited for.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// The source process must be this one (GetCurrentProcess() or a handle of OpenProcess naming it; else
// ERROR_NOT_SUPPORTED). The source may be GetCurrentThread(), giving a real handle to the calling thread. With
// DUPLICATE_SAME_ACCESS the new handle gets the source's rights, else desiredAccess.
// Into another process (a handle of OpenProcess with PROCESS_DUP_HANDLE, else ERROR_ACCESS_DENIED) only objects
// that can leave their process (tokens; others ERROR_NOT_SUPPORTED): the object is written under a new handle
// value to run/handles/<target pid>/<value> (mode 0600, owned by the target's user: another user's process
// needs a root caller, else ERROR_ACCESS_DENIED), *target is that value, valid in the target only, and the
// target takes the object over at its first use of the value. The record goes with the target's handle.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
}

CV_END_EXPORTS
