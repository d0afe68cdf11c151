// Events, mutexes and semaphores: creation, opening by name, and the state changes.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Sync/Event.h>
#include <Sync/Mutex.h>
#include <Sync/Semaphore.h>
#include <Sync/Thread.h>

#include "SyncObject.h"
#include "ThreadRecord.h"

#include <unistd.h>

using cvsync::CvSyncObject;
using cvsync::NamedCreateArgs;
using cvsync::StateLock;

namespace {

DWORD AllAccess(CvObjectType kind) {
  return kind == CvObjectType::Mutex ? MUTEX_ALL_ACCESS : EVENT_ALL_ACCESS;
}

// The query-state right of every kind here (events, semaphores and mutexes share the value).
constexpr DWORD kQueryState = 0x0001;

// Generic and "maximum" requests become the rights the platform maps them to for the kind; the rest is
// kept as asked. Only generic execute carries SYNCHRONIZE, and generic write gives a mutex nothing to
// change (it is released by its owner, not through a right).
DWORD MapAccess(CvObjectType kind, DWORD desired) {
  if (desired & (GENERIC_ALL | MAXIMUM_ALLOWED)) return AllAccess(kind);
  DWORD mapped = desired & 0x00FFFFFF;
  if (desired & GENERIC_READ) mapped |= STANDARD_RIGHTS_READ | kQueryState;
  if (desired & GENERIC_WRITE) {
    mapped |= STANDARD_RIGHTS_WRITE | (kind == CvObjectType::Mutex ? 0 : EVENT_MODIFY_STATE);
  }
  if (desired & GENERIC_EXECUTE) mapped |= STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE;
  return mapped;
}

void NoteInitialOwner(const std::shared_ptr<CvSyncObject>& object, const NamedCreateArgs& args, bool existed) {
  if (args.ownerTid != 0 && !existed) cvsync::NoteMutexOwned(object);
}

HANDLE CreateObject(LPCWSTR name, NamedCreateArgs args, DWORD access) {
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    std::shared_ptr<CvSyncObject> object;
    bool existed = false;
    if (name && *name) {
      std::u16string normal;
      DWORD error = ERROR_SUCCESS;
      std::shared_ptr<cvsync::CvNamedMapping> mapping;
      if (cvsync::NormaliseObjectName(name, &normal, &error)) {
        mapping = cvsync::CvNamedMapping::Open(normal, args, &existed, &error);
      }
      if (!mapping) {
        SetLastError(error);
        return nullptr;
      }
      object = std::make_shared<CvSyncObject>(std::move(mapping));
    } else {
      object = std::make_shared<CvSyncObject>(args.kind, args.manualReset, args.count, args.maxCount);
      StateLock lock(object->State());
      object->State()->ownerPid = args.ownerPid;
      object->State()->ownerTid = args.ownerTid;
      object->State()->recursion = args.ownerTid ? 1 : 0;
    }
    HANDLE h = CvInsertHandle(object, MapAccess(args.kind, access));
    if (!h) return nullptr;
    NoteInitialOwner(object, args, existed);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
  });
}

HANDLE OpenObject(CvObjectType kind, DWORD access, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NamedCreateArgs args{kind, false, false, 0, 0};
  HANDLE h = CreateObject(name, args, access);
  if (h) SetLastError(ERROR_SUCCESS);  // opening is no "already exists"
  return h;
}

NamedCreateArgs MutexArgs(bool owned) {
  NamedCreateArgs args{CvObjectType::Mutex, true, false, 0, 0};
  if (owned) {
    args.ownerPid = static_cast<int32_t>(getpid());
    args.ownerTid = static_cast<int32_t>(GetCurrentThreadId());
  }
  return args;
}

std::shared_ptr<CvSyncObject> Ref(HANDLE h, CvObjectType kind, DWORD access) {
  return CvReferenceHandleAs<CvSyncObject>(h, kind, access);
}

// Applies change to an event's state under its lock and wakes the waiters.
template <class Change>
BOOL ChangeEvent(HANDLE event, Change change) {
  auto object = Ref(event, CvObjectType::Event, EVENT_MODIFY_STATE);
  if (!object) return FALSE;
  CvSyncState* s = object->State();
  {
    StateLock lock(s);
    change(s);
  }
  cvsync::Publish(s);
  return TRUE;
}

}  // namespace

extern "C" {

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  NamedCreateArgs args{CvObjectType::Event, true, manualReset != FALSE, initialState ? 1 : 0, 1};
  return CreateObject(name, args, EVENT_ALL_ACCESS);
}

HANDLE CreateEventExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess) {
  NamedCreateArgs args{CvObjectType::Event, true, (flags & CREATE_EVENT_MANUAL_RESET) != 0,
                       (flags & CREATE_EVENT_INITIAL_SET) ? 1 : 0, 1};
  return CreateObject(name, args, desiredAccess);
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return OpenObject(CvObjectType::Event, desiredAccess, name);
}

BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](CvSyncState* s) { s->count = 1; });
}

BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](CvSyncState* s) { s->count = 0; });
}

BOOL PulseEvent(HANDLE event) {
  auto object = Ref(event, CvObjectType::Event, EVENT_MODIFY_STATE);
  if (!object) return FALSE;
  CvSyncState* s = object->State();
  {
    StateLock lock(s);
    s->count = 1;
  }
  cvsync::Publish(s);
  sched_yield();  // lets woken waiters look before the reset
  StateLock lock(s);
  s->count = 0;
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) {
  return CreateObject(name, MutexArgs(initialOwner != FALSE), MUTEX_ALL_ACCESS);
}

HANDLE CreateMutexExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess) {
  return CreateObject(name, MutexArgs((flags & CREATE_MUTEX_INITIAL_OWNER) != 0), desiredAccess);
}

HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  if (desiredAccess == 0) {  // a handle with no right at all is refused, not handed out empty
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return OpenObject(CvObjectType::Mutex, desiredAccess, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = Ref(mutex, CvObjectType::Mutex, 0);
  if (!object) return FALSE;
  CvSyncState* s = object->State();
  bool freed = false;
  {
    StateLock lock(s);
    if (!cvsync::OwnedBy(s, object->CurrentCaller())) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--s->recursion == 0) {
      s->ownerPid = s->ownerTid = 0;
      s->ownerSlot = 0;
      freed = true;
    }
  }
  if (freed) {
    cvsync::NoteMutexReleased(object.get());
    cvsync::Publish(s);
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  NamedCreateArgs args{CvObjectType::Semaphore, true, false, initialCount, maximumCount};
  return CreateObject(name, args, SEMAPHORE_ALL_ACCESS);
}

HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return OpenObject(CvObjectType::Semaphore, desiredAccess, name);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto object = Ref(semaphore, CvObjectType::Semaphore, SEMAPHORE_MODIFY_STATE);
  if (!object) return FALSE;
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  CvSyncState* s = object->State();
  {
    StateLock lock(s);
    if (releaseCount > s->maxCount - s->count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (previousCount) *previousCount = s->count;
    s->count += releaseCount;
  }
  cvsync::Publish(s);
  return TRUE;
}

}  // extern "C"
