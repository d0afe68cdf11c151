#include "MessageQueue.h"

#include <Base/Time.h>
#include <Sync/Thread.h>

#include "Futex.h"
#include "ThreadRecord.h"
#include "WindowTable.h"

#include <unordered_map>

namespace cvsync {
namespace {

std::mutex g_registryMutex;
std::unordered_map<DWORD, std::shared_ptr<CvMessageQueue>>& Registry() {  // guarded by g_registryMutex
  static auto* registry = new std::unordered_map<DWORD, std::shared_ptr<CvMessageQueue>>;
  return *registry;
}

thread_local CvMessageQueue* t_queue = nullptr;  // owned by the registry

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  return (filterMin == 0 && filterMax == 0) || (m.message >= filterMin && m.message <= filterMax);
}

}  // namespace

void CvMessageQueue::Changed() {
  seq_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) != 0) FutexWakeAll(&seq_);
}

bool CvMessageQueue::Post(const MSG& msg) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    posted_.push_back(msg);
  }
  Changed();
  return true;
}

bool CvMessageQueue::Send(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    sent_.push_back(sent);
  }
  Changed();
  return true;
}

void CvMessageQueue::PostQuit(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    quitCode_ = exitCode;
  }
  Changed();
}

namespace {
// How many messages sent from other threads the calling thread is handling now (nested deliveries count).
thread_local int t_sentDepth = 0;
}  // namespace

bool CvInSentMessage() { return t_sentDepth > 0; }

bool CvMessageQueue::DeliverSent() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (sent_.empty()) return any;
      sent = std::move(sent_.front());
      sent_.pop_front();
    }
    any = true;
    ++t_sentDepth;
    sent->result = CallWindowProcedure(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam);
    --t_sentDepth;
    sent->done.store(1, std::memory_order_release);
    FutexWakeAll(&sent->done);
  }
}

bool CvMessageQueue::Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = posted_.begin(); it != posted_.end(); ++it) {
    if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) posted_.erase(it);
    return true;
  }
  MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0, GetTickCount(), {0, 0}};
  if (!quit_ || !Matches(quit, hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) ? hwnd : nullptr,
                         filterMin, filterMax)) {
    return false;
  }
  *out = quit;
  if (remove) quit_ = false;
  return true;
}

bool CvMessageQueue::HasPosted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !posted_.empty() || quit_;
}

void CvMessageQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    pending.swap(sent_);
    posted_.clear();
  }
  for (auto& sent : pending) {
    sent->done.store(1, std::memory_order_release);
    FutexWakeAll(&sent->done);
  }
  Changed();
}

std::shared_ptr<CvMessageQueue> FindQueue(DWORD threadId) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto it = Registry().find(threadId);
  return it == Registry().end() ? nullptr : it->second;
}

CvMessageQueue* CurrentQueue() {
  if (t_queue) return t_queue;
  CurrentThreadObject();  // the thread record's destructor drops the queue at thread end
  auto queue = std::make_shared<CvMessageQueue>(GetCurrentThreadId());
  std::lock_guard<std::mutex> lock(g_registryMutex);
  Registry()[queue->ThreadId()] = queue;
  t_queue = queue.get();
  return t_queue;
}

void DropCurrentMessageQueue() {
  CvWindowTable::Instance().RemoveThreadWindows(GetCurrentThreadId());
  if (!t_queue) return;
  std::shared_ptr<CvMessageQueue> queue;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = Registry().find(t_queue->ThreadId());
    if (it != Registry().end()) {
      queue = std::move(it->second);
      Registry().erase(it);
    }
  }
  t_queue = nullptr;
  if (queue) queue->Close();
}

}  // namespace cvsync
