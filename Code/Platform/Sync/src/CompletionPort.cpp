// Completion ports with posted packets only: a FIFO guarded by a mutex, waiters on a condition variable.
// Closing the port's last handle wakes every waiter with ERROR_ABANDONED_WAIT_0.
#include <Sync/CompletionPort.h>

#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Sync/Wait.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

static_assert(sizeof(OVERLAPPED) == 32, "x64 layout");

namespace {

constexpr DWORD kPortAllAccess = 0x001F0003;

class CvCompletionPort : public CvKernelObject {
 public:
  CvObjectType Type() const override { return CvObjectType::CompletionPort; }

  void OnLastHandleClosed() override {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

  void Post(DWORD bytes, ULONG_PTR key, LPOVERLAPPED overlapped) {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.push_back(Packet{bytes, key, overlapped});
    ready_.notify_one();
  }

  // ERROR_SUCCESS with the oldest packet, WAIT_TIMEOUT, or ERROR_ABANDONED_WAIT_0.
  DWORD Get(DWORD milliseconds, DWORD* bytes, ULONG_PTR* key, LPOVERLAPPED* overlapped) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !packets_.empty() || closed_; };
    if (milliseconds == INFINITE) {
      ready_.wait(lock, ready);
    } else if (!ready_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
      return WAIT_TIMEOUT;
    }
    if (packets_.empty()) return ERROR_ABANDONED_WAIT_0;
    Packet p = packets_.front();
    packets_.pop_front();
    *bytes = p.bytes;
    *key = p.key;
    *overlapped = p.overlapped;
    return ERROR_SUCCESS;
  }

 private:
  struct Packet {
    DWORD bytes;
    ULONG_PTR key;
    LPOVERLAPPED overlapped;
  };
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Packet> packets_;  // guarded by mutex_
  bool closed_ = false;         // guarded by mutex_
};

}  // namespace

extern "C" {

HANDLE CreateIoCompletionPort(HANDLE file, HANDLE existingPort, ULONG_PTR completionKey, DWORD threads) {
  if (file != INVALID_HANDLE_VALUE || existingPort) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CvLastErrorBoundary<HANDLE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, [&]() -> HANDLE {
    return CvInsertHandle(std::make_shared<CvCompletionPort>(), kPortAllAccess);
  });
}

BOOL PostQueuedCompletionStatus(HANDLE port, DWORD bytes, ULONG_PTR completionKey, LPOVERLAPPED overlapped) {
  auto object = CvReferenceHandleAs<CvCompletionPort>(port, CvObjectType::CompletionPort, 0);
  if (!object) return FALSE;
  return CvBoolBoundary(ERROR_NOT_ENOUGH_MEMORY, [&] {
    object->Post(bytes, completionKey, overlapped);
    return TRUE;
  });
}

BOOL GetQueuedCompletionStatus(HANDLE port, LPDWORD bytes, ULONG_PTR* completionKey, LPOVERLAPPED* overlapped,
                               DWORD milliseconds) {
  if (!bytes || !completionKey || !overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *overlapped = nullptr;
  auto object = CvReferenceHandleAs<CvCompletionPort>(port, CvObjectType::CompletionPort, 0);
  if (!object) return FALSE;
  DWORD result = object->Get(milliseconds, bytes, completionKey, overlapped);
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
