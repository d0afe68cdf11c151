// Handles sent to another process: the source writes the object's transfer record to
// run/handles/<target pid>/<value>; the target reads it at its first use of the value and keeps the file (it
// reserves the value) until it closes the handle. A record names the target's start time, so a later process
// with the same pid never takes it. The target trusts a record only when its own effective uid owns it and no
// one else may read or write it: only that user or root can have written it.
//
// Values of sent handles have bit 21 set, which the process's own handle table never gives out, so a value
// chosen by the source cannot meet one the target made itself.
#pragma once

#include "ProcessObject.h"

#include <Sync/KernelObject.h>

#include <optional>

namespace cvsync {

constexpr uintptr_t kTransferValueBit = uintptr_t{1} << 21;

inline bool IsTransferValue(HANDLE handle) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  return value < 0x80000000u && (value & kTransferValueBit);
}

// Writes object (with access) for the target; its value in the target in *value. ERROR_SUCCESS,
// ERROR_NOT_SUPPORTED for an object that cannot leave its process, ERROR_ACCESS_DENIED when the record cannot
// be made the target user's, or the failing call's error.
DWORD ExportHandle(const ProcessObject& target, const CvKernelObject& object, DWORD access, HANDLE* value);

struct ImportedHandle {
  std::shared_ptr<CvKernelObject> object;
  DWORD access = 0;
};
// The object another process sent to this one under value (without its two tag bits); nothing when there is
// none, it is not for this process or its importer cannot read it.
std::optional<ImportedHandle> ImportHandle(uintptr_t value);
// Removes the record of a sent handle this process closed.
void RemoveTransferRecord(uintptr_t value);

}  // namespace cvsync
