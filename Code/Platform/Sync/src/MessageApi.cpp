// Posting, sending, retrieving and dispatching messages, and the message-pumping wait.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/Time.h>
#include <Sync/Message.h>
#include <Sync/Thread.h>

#include "CountedSleep.h"
#include "Futex.h"
#include "MessageQueue.h"
#include "SyncObject.h"
#include "WaitCore.h"
#include "WindowTable.h"

using cvsync::CvMessageQueue;
using cvsync::CvWindowTable;

static_assert(sizeof(MSG) == 48, "x64 layout");

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}};
}

BOOL PostToThread(DWORD threadId, const MSG& msg) {
  auto queue = cvsync::FindQueue(threadId);
  if (!queue || !queue->Post(msg)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostToWindow(const MSG& msg) {
  cvsync::WindowInfo info;
  if (!CvWindowTable::Instance().Find(msg.hwnd, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = cvsync::FindQueue(info.threadId);
  if (!queue || !queue->Post(msg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

bool BadWindowFilter(HWND hwnd) {
  if (!hwnd || hwnd == kThreadMessagesOnly || CvWindowTable::Instance().Find(hwnd, nullptr)) return false;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return true;
}

// Another thread's window: queue the message to its owner and wait, delivering messages sent to the
// caller meanwhile (two threads sending to each other must not deadlock).
LRESULT SendToOtherThread(HWND hwnd, DWORD ownerThread, UINT message, WPARAM wParam, LPARAM lParam) {
  auto target = cvsync::FindQueue(ownerThread);
  auto sent = std::make_shared<cvsync::SentMessage>();
  sent->msg = MakeMsg(hwnd, message, wParam, lParam);
  if (!target || !target->Send(sent)) return 0;
  CvMessageQueue* own = cvsync::FindQueue(GetCurrentThreadId()).get();
  for (;;) {
    std::atomic<uint32_t>* words[2] = {&sent->done, own ? own->Word() : nullptr};
    uint32_t seen[2] = {0, own ? own->Word()->load() : 0};
    if (own) own->DeliverSent();
    if (sent->done.load(std::memory_order_acquire)) return sent->result;
    cvsync::CvCountedSleep sleeping(own ? own->Sleepers() : nullptr);
    cvsync::FutexWaitAny(words, seen, own ? 2 : 1, -1);
  }
}

struct PumpContext {
  CvMessageQueue* queue;
  DWORD wakeMask;
  bool newOnly;  // posted messages count only when they arrived after the thread last looked at its queue
};

bool InputReady(void* raw) {
  auto* c = static_cast<PumpContext*>(raw);
  bool delivered = c->queue->DeliverSent();
  if (delivered && (c->wakeMask & QS_SENDMESSAGE)) return true;
  if (!(c->wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE))) return false;
  if (!c->newOnly || c->queue->ArrivedSinceLooked()) return c->queue->HasPosted();
  // A queued incoming call always ends the wait, seen or not: a filtered or non-removing look (a message filter's
  // peek) may have seen it without serving it, and its caller may be the very call this thread waits on.
  MSG call;
  return c->queue->Take(&call, nullptr, WM_CV_CALL, WM_CV_CALL, false);
}

}  // namespace

extern "C" {

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (BadWindowFilter(hwnd)) return -1;
  CvMessageQueue* queue = cvsync::CurrentQueue();
  for (;;) {
    uint32_t seen = queue->Word()->load(std::memory_order_acquire);
    queue->NoteLooked();
    queue->DeliverSent();
    if (queue->Take(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    cvsync::CvCountedSleep sleeping(queue->Sleepers());
    cvsync::FutexWait(queue->Word(), seen, -1);
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (BadWindowFilter(hwnd)) return FALSE;
  CvMessageQueue* queue = cvsync::CurrentQueue();
  queue->NoteLooked();
  queue->DeliverSent();
  return queue->Take(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CV_CALL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostToThread(threadId, MakeMsg(nullptr, message, wParam, lParam));
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CV_CALL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!hwnd) {
    cvsync::CurrentQueue();
    return PostToThread(GetCurrentThreadId(), MakeMsg(nullptr, message, wParam, lParam));
  }
  return PostToWindow(MakeMsg(hwnd, message, wParam, lParam));
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  cvsync::WindowInfo info;
  if (!CvWindowTable::Instance().Find(hwnd, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (info.threadId == GetCurrentThreadId()) return info.proc(hwnd, message, wParam, lParam);
  return CvLastErrorBoundary<LRESULT>(0, ERROR_NOT_ENOUGH_MEMORY, [&]() -> LRESULT {
    return SendToOtherThread(hwnd, info.threadId, message, wParam, lParam);
  });
}

BOOL InSendMessage() { return cvsync::CvInSentMessage() ? TRUE : FALSE; }

void PostQuitMessage(int exitCode) { cvsync::CurrentQueue()->PostQuit(exitCode); }

BOOL TranslateMessage(const MSG* msg) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_CV_CALL) {
    auto fn = reinterpret_cast<void (*)(void*)>(msg->wParam);
    if (fn) fn(reinterpret_cast<void*>(msg->lParam));
    return 0;
  }
  if (!msg->hwnd) return 0;
  cvsync::WindowInfo info;
  if (!CvWindowTable::Instance().Find(msg->hwnd, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (info.threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return info.proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
  if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return CvLastErrorBoundary<DWORD>(WAIT_FAILED, ERROR_NOT_ENOUGH_MEMORY, [&]() -> DWORD {
    std::vector<std::shared_ptr<cvsync::CvSyncObject>> objects;
    if (!cvsync::ResolveWaitHandles(count, handles, &objects)) return WAIT_FAILED;
    PumpContext context{cvsync::CurrentQueue(), wakeMask, (flags & MWMO_CV_NEWINPUT) != 0};
    cvsync::WaitExtra extra{context.queue->Word(), context.queue->Sleepers(), InputReady, &context};
    return cvsync::WaitObjects(objects, (flags & MWMO_WAITALL) != 0, milliseconds, &extra);
  });
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

BOOL CvPostThreadCall(DWORD threadId, void (*fn)(void* ctx), void* ctx) {
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostToThread(threadId,
                      MakeMsg(nullptr, WM_CV_CALL, reinterpret_cast<WPARAM>(fn), reinterpret_cast<LPARAM>(ctx)));
}

BOOL CvPostWindowCall(HWND hwnd, void (*fn)(void* ctx), void* ctx) {
  if (!fn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostToWindow(MakeMsg(hwnd, WM_CV_CALL, reinterpret_cast<WPARAM>(fn), reinterpret_cast<LPARAM>(ctx)));
}

void CvEnsureMessageQueue() { cvsync::CurrentQueue(); }

}  // extern "C"
