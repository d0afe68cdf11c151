// A thread's message queue: posted messages (FIFO), messages sent from other threads (delivered first,
// by the owner, while it looks for messages) and the quit flag of PostQuitMessage. Any thread may post;
// only the owner takes and delivers. `seq` changes on every arrival, so the owner sleeps on it without missing a
// message that came after it looked; it is futex-woken only while a thread sleeps on it.
#pragma once

#include <Sync/Message.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace cvsync {

// A message sent to a window of another thread, waited for by its sender.
struct SentMessage {
  MSG msg{};
  LRESULT result = 0;
  std::atomic<uint32_t> done{0};  // 1 once delivered (or the queue closed); futex-woken
};

class CvMessageQueue {
 public:
  explicit CvMessageQueue(DWORD threadId) : threadId_(threadId) {}

  DWORD ThreadId() const { return threadId_; }
  std::atomic<uint32_t>* Word() { return &seq_; }
  // Every futex wait on Word() counts itself in here for the time of the wait (CvCountedSleep).
  std::atomic<uint32_t>* Sleepers() { return &sleepers_; }

  // Any thread. False when the queue is closed (its thread ended).
  bool Post(const MSG& msg);
  bool Send(const std::shared_ptr<SentMessage>& sent);
  void PostQuit(int exitCode);

  // Owner thread only. Calls the window procedure of every pending sent message; true if there was one.
  bool DeliverSent();
  // The first posted message matching the filter, else WM_QUIT when quit was posted and the filter lets it
  // through. With remove the message leaves the queue (and the quit flag is cleared).
  bool Take(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);
  bool HasPosted();
  // Owner thread only: the thread looks at its queue now (PeekMessageW, GetMessageW); and whether anything
  // arrived since it last did.
  void NoteLooked() { looked_ = seq_.load(std::memory_order_acquire); }
  bool ArrivedSinceLooked() const { return seq_.load(std::memory_order_acquire) != looked_; }
  // The owner ended: later posts fail, waiting senders get 0.
  void Close();

 private:
  void Changed();

  const DWORD threadId_;
  std::atomic<uint32_t> seq_{0};
  // Threads in a futex wait on seq_. Changed() wakes only when it is not zero, since many arrivals find the owner
  // running (a remote layer's I/O thread posting calls to a busy apartment) and a wake system call is costly.
  // No wake-up is lost: the sleeper reads seq_ (its `seen`), checks for messages, increments sleepers_, then waits
  // while seq_ == seen; the poster queues its message, increments seq_, then reads sleepers_. The increment of
  // seq_ and the increment and read of sleepers_ are sequentially consistent, so in their single total order a
  // poster that reads zero incremented seq_ before the sleeper counted itself in; the kernel compares seq_ after
  // that (the futex call follows the increment), finds it changed and returns at once. A poster that reads
  // non-zero wakes, perhaps before the sleeper sleeps, which the same comparison then covers.
  std::atomic<uint32_t> sleepers_{0};
  uint32_t looked_ = 0;  // owner thread: seq_ when the owner last looked at the queue
  std::mutex mutex_;
  std::deque<MSG> posted_;                         // guarded by mutex_
  std::deque<std::shared_ptr<SentMessage>> sent_;  // guarded by mutex_
  bool quit_ = false;                              // guarded by mutex_
  int quitCode_ = 0;                               // guarded by mutex_
  bool closed_ = false;                            // guarded by mutex_
};

// The queue of thread threadId, or null (no queue yet, or the thread ended).
std::shared_ptr<CvMessageQueue> FindQueue(DWORD threadId);
// The calling thread's queue, made on first use.
CvMessageQueue* CurrentQueue();
// True while the calling thread runs a window procedure for a message another thread sent it.
bool CvInSentMessage();
// At thread end: closes and forgets the calling thread's queue and destroys its windows.
void DropCurrentMessageQueue();

// Calls hwnd's window procedure on the calling thread (0 when hwnd is gone).
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace cvsync
