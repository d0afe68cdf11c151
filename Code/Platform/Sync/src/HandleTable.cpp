// The process's handle table. Slot i holds one handle; its value is ((generation & 0x1FF) << 22) |
// ((i + 1) << 2), so values stay positive 32-bit multiples of 4 and a freed slot gives a different value
// when reused. Freed slots are reused oldest first, which keeps stale values invalid for a long time. A value
// with any of its two low bits set names the same handle, as on the platform.
// Handles another process sent here (HandleTransfer.h) keep the value the sender chose, which has bit 21 set:
// the slots stop below it, and such handles live in a map by value, taken over at their first use.
#include <Sync/KernelObject.h>
#include <Sync/Thread.h>
#include <Base/Boundary.h>
#include <Base/Errors.h>

#include "HandleTransfer.h"
#include "ProcessObject.h"
#include "SyncObject.h"
#include "ThreadRecord.h"

#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unistd.h>
#include <vector>

class CvHandleTable {
 public:
  static CvHandleTable& Instance() {
    static CvHandleTable* table = new CvHandleTable;  // never destroyed: used by thread exits at shutdown
    return *table;
  }

  HANDLE Insert(std::shared_ptr<CvKernelObject> object, DWORD access) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index;
    if (!free_.empty() && (free_.size() > 64 || slots_.size() >= kMaxSlots)) {
      index = free_.front();
      free_.pop_front();
    } else if (slots_.size() < kMaxSlots) {
      index = slots_.size();
      slots_.emplace_back();
    } else {
      return nullptr;
    }
    Slot& slot = slots_[index];
    ++object->handleCount_;
    slot.object = std::move(object);
    slot.access = access;
    return ValueOf(index, slot.generation);
  }

  // Copies the slot's object and access; false when the value names no live slot.
  bool Find(HANDLE handle, std::shared_ptr<CvKernelObject>* object, DWORD* access) {
    TakeOverSent(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = SlotOf(handle);
    if (!slot) return false;
    *object = slot->object;
    *access = slot->access;
    return true;
  }

  // Empties the slot; the object is handed back so its destructor runs outside the lock.
  bool Remove(HANDLE handle, std::shared_ptr<CvKernelObject>* object, bool* last) {
    TakeOverSent(handle);
    std::unique_lock<std::mutex> lock(mutex_);
    Slot* slot = SlotOf(handle);
    if (!slot) return false;
    *object = std::move(slot->object);
    *last = --(*object)->handleCount_ == 0;
    if (IsSent(handle)) {
      const uintptr_t value = ValueBits(handle);
      sent_.erase(value);
      lock.unlock();
      cvsync::RemoveTransferRecord(value);
      return true;
    }
    slot->object.reset();
    ++slot->generation;
    free_.push_back(slot - slots_.data());
    return true;
  }

 private:
  struct Slot {
    std::shared_ptr<CvKernelObject> object;  // null: free
    DWORD access = 0;
    uint32_t generation = 0;
  };
  // (kMaxSlots << 2) stays below cvsync::kTransferValueBit.
  static constexpr size_t kMaxSlots = (1u << 19) - 1;
  // The low two bits of a value are free for callers to tag it with; the value still names its handle.
  static constexpr uintptr_t kTagBits = 3;

  static HANDLE ValueOf(size_t index, uint32_t generation) {
    uintptr_t v = (static_cast<uintptr_t>(generation & 0x1FF) << 22) | ((index + 1) << 2);
    return reinterpret_cast<HANDLE>(v);
  }

  static uintptr_t ValueBits(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle) & ~kTagBits; }
  static bool IsSent(HANDLE handle) { return cvsync::IsTransferValue(handle); }

  // A sent handle this process has not used yet becomes an entry of sent_ (its record read outside the lock).
  void TakeOverSent(HANDLE handle) {
    if (!IsSent(handle)) return;
    const uintptr_t value = ValueBits(handle);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (sent_.count(value)) return;
    }
    std::optional<cvsync::ImportedHandle> imported = cvsync::ImportHandle(value);
    if (!imported) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent_.count(value)) return;
    Slot& slot = sent_[value];
    ++imported->object->handleCount_;
    slot.object = std::move(imported->object);
    slot.access = imported->access;
  }

  Slot* SlotOf(HANDLE handle) {
    uintptr_t v = ValueBits(handle);
    if (v == 0 || v >= 0x80000000u) return nullptr;
    if (IsSent(handle)) {
      auto found = sent_.find(v);
      return found == sent_.end() ? nullptr : &found->second;
    }
    size_t index = ((v >> 2) & 0xFFFFF) - 1;
    if (index >= slots_.size()) return nullptr;
    Slot& slot = slots_[index];
    if (!slot.object || (slot.generation & 0x1FF) != (v >> 22)) return nullptr;
    return &slot;
  }

  std::mutex mutex_;
  std::vector<Slot> slots_;  // guarded by mutex_
  std::deque<size_t> free_;  // guarded by mutex_
  std::unordered_map<uintptr_t, Slot> sent_;  // guarded by mutex_: handles taken over from other processes
};

namespace {

std::shared_ptr<CvKernelObject> Lookup(HANDLE handle, const CvObjectType* type, DWORD required) {
  std::shared_ptr<CvKernelObject> object;
  DWORD access = 0;
  if (!CvHandleTable::Instance().Find(handle, &object, &access) || (type && object->Type() != *type)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((access & required) != required) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return object;
}

bool IsCurrentProcessValue(HANDLE process) {
  return process == CV_CURRENT_PROCESS_HANDLE ||
         reinterpret_cast<uintptr_t>(process) == static_cast<uintptr_t>(getpid());
}

// The process a handle of OpenProcess names, or null (last error set) for anything else.
std::shared_ptr<cvsync::ProcessObject> ReferenceProcess(HANDLE process, DWORD access) {
  return CvReferenceHandleAs<cvsync::ProcessObject>(process, CvObjectType::Process, access);
}

bool IsCurrentProcess(HANDLE process) {
  if (IsCurrentProcessValue(process)) return true;
  std::shared_ptr<CvKernelObject> object;
  DWORD access = 0;
  if (!CvHandleTable::Instance().Find(process, &object, &access) || object->Type() != CvObjectType::Process)
    return false;
  const auto& named = static_cast<const cvsync::ProcessObject&>(*object);
  const std::optional<cvsync::ProcessFacts> self = cvsync::ReadProcessFacts(getpid());
  return named.Pid() == getpid() && self && self->startTime == named.Facts().startTime;
}

// Duplication into another process: only objects that can leave theirs.
BOOL DuplicateIntoProcess(HANDLE targetProcess, HANDLE source, HANDLE* target, DWORD desiredAccess,
                          DWORD options) {
  std::shared_ptr<cvsync::ProcessObject> process = ReferenceProcess(targetProcess, PROCESS_DUP_HANDLE);
  if (!process) return FALSE;
  std::shared_ptr<CvKernelObject> object;
  DWORD access = 0;
  if (source == CV_CURRENT_THREAD_HANDLE || !CvHandleTable::Instance().Find(source, &object, &access)) {
    SetLastError(source == CV_CURRENT_THREAD_HANDLE ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD status = cvsync::ExportHandle(*process, *object,
                                            (options & DUPLICATE_SAME_ACCESS) ? access : desiredAccess, target);
  if (status != ERROR_SUCCESS) {
    SetLastError(status);
    return FALSE;
  }
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  return TRUE;
}

}  // namespace

HANDLE CvInsertHandle(std::shared_ptr<CvKernelObject> object, DWORD grantedAccess) {
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    HANDLE h = CvHandleTable::Instance().Insert(std::move(object), grantedAccess);
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
  });
}

std::shared_ptr<CvKernelObject> CvReferenceHandle(HANDLE handle, CvObjectType type, DWORD requiredAccess) {
  return Lookup(handle, &type, requiredAccess);
}

std::shared_ptr<CvKernelObject> CvReferenceAnyHandle(HANDLE handle, DWORD requiredAccess) {
  return Lookup(handle, nullptr, requiredAccess);
}

extern "C" {

BOOL CloseHandle(HANDLE handle) {
  if (handle == CV_CURRENT_PROCESS_HANDLE || handle == CV_CURRENT_THREAD_HANDLE) return TRUE;
  std::shared_ptr<CvKernelObject> object;
  bool last = false;
  if (!CvHandleTable::Instance().Remove(handle, &object, &last)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (last) object->OnLastHandleClosed();
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options) {
  if (target) *target = nullptr;
  if (!IsCurrentProcess(sourceProcess)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (!IsCurrentProcess(targetProcess)) {
    return CvBoolBoundary(ERROR_INVALID_FUNCTION, [&] {
      return DuplicateIntoProcess(targetProcess, source, target, desiredAccess, options);
    });
  }
  std::shared_ptr<CvKernelObject> object;
  DWORD access = 0;
  if (source == CV_CURRENT_THREAD_HANDLE) {
    object = cvsync::CurrentThreadObject();
    access = THREAD_ALL_ACCESS;
  } else if (!CvHandleTable::Instance().Find(source, &object, &access)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!target) {
    if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE copy = CvInsertHandle(object, (options & DUPLICATE_SAME_ACCESS) ? access : desiredAccess);
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  if (!copy) return FALSE;
  *target = copy;
  return TRUE;
}

HANDLE GetCurrentProcess() { return CV_CURRENT_PROCESS_HANDLE; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

}  // extern "C"
