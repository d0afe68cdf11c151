// The public wait functions over WaitCore.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Sync/Wait.h>

#include "SyncObject.h"
#include "WaitCore.h"

extern "C" {

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return CvLastErrorBoundary<DWORD>(WAIT_FAILED, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    std::vector<std::shared_ptr<cvsync::CvSyncObject>> objects;
    if (!cvsync::ResolveWaitHandles(count, handles, &objects)) return WAIT_FAILED;
    return cvsync::WaitObjects(objects, waitAll != FALSE, milliseconds, nullptr);
  });
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, alertable);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(1, &handle, FALSE, milliseconds, FALSE);
}

}  // extern "C"
