// Thread message queues and message-only windows.
//
// A thread gets a queue at its first PeekMessageW, GetMessageW or MsgWaitForMultipleObjects(Ex) (the COM
// runtime also makes one through CvEnsureMessageQueue); the queue goes when the thread ends. Posted messages
// come out in posting order; messages sent to a window of another thread are delivered (the window procedure
// called) inside the target's GetMessageW / PeekMessageW / message-pumping wait, ahead of posted ones.
// Windows are message-only: they exist to receive messages on their owner thread, nothing is drawn.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

CV_BEGIN_EXPORTS

using WNDPROC = LRESULT (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
using HICON = struct HICON__*;
using HCURSOR = HICON;
using HBRUSH = struct HBRUSH__*;
using HMENU = struct HMENU__*;

struct MSG {
  HWND hwnd;  // null for a thread message
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;  // GetTickCount() when posted
  POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// Reserved for the runtime's call items (CvPostThreadCall); posting it directly is refused.
constexpr UINT WM_CV_CALL = 0x03FE;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_ALLEVENTS = 0x04BF;
constexpr DWORD QS_ALLINPUT = 0x04FF;
constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;
// This platform's own: posted messages end the wait only when they arrived after the thread last looked at its
// queue (PeekMessageW, GetMessageW), so a thread that leaves other messages queued can wait without spinning. A
// queued call item (WM_CV_CALL) ends it whenever it is there: a look may have seen it without running it.
constexpr DWORD MWMO_CV_NEWINPUT = 0x00010000;

constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;

inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

extern "C" {
// -1 with ERROR_INVALID_WINDOW_HANDLE for an hwnd filter that is not a window; 0 when the message taken is
// WM_QUIT; otherwise nonzero. Filters: hwnd null = any message of the thread, (HWND)-1 = thread messages
// only; min = max = 0 means every message.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Fails with ERROR_INVALID_THREAD_ID when the thread has no queue (not yet made or thread gone).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// A null hwnd posts a thread message to the caller. ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure's result. Same thread: a direct call. Other thread: queued to it and waited for
// (0 when the window or its thread goes first).
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// TRUE while the calling thread runs a window procedure for a message another thread sent it (that thread
// waits in SendMessageW); FALSE otherwise, also for a message the thread sent itself.
BOOL InSendMessage();
BOOL TranslateMessage(const MSG* msg);  // nothing to translate without input devices: FALSE
// Calls the window procedure of msg->hwnd and returns its result; for a thread message does nothing
// (0), except a call item of CvPostThreadCall, which it runs.
LRESULT DispatchMessageW(const MSG* msg);
// Returns WAIT_OBJECT_0 + count as long as input matching wakeMask is queued (whether or not it was seen
// before; with MWMO_CV_NEWINPUT, posted input only when it came after the last look), else as
// WaitForMultipleObjects. Sent messages are delivered while waiting.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);
// Ids from 0xC000, the same for names equal in any case in every process of this state root; 0 with
// ERROR_INVALID_PARAMETER for an empty name.
UINT RegisterWindowMessageW(LPCWSTR name);

// Classes are per process, looked up without case. Returns a nonzero atom; ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// Makes a window owned by the calling thread (giving it a queue if it had none; whatever the parent; HWND_MESSAGE is the usual one) and
// sends it WM_CREATE (a procedure returning -1 refuses it: null). ERROR_CANNOT_FIND_WND_CLASS.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Owner thread only (else ERROR_ACCESS_DENIED); sends WM_DESTROY, then the handle is invalid.
BOOL DestroyWindow(HWND hwnd);
// WM_CLOSE destroys the window; everything else gives 0.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);  // 0 for no window
BOOL IsWindow(HWND hwnd);
BOOL IsWindowUnicode(HWND hwnd);
// GWLP_USERDATA, GWLP_WNDPROC, GWLP_ID and GWLP_HINSTANCE; others ERROR_INVALID_INDEX.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);

// Runtime call items: queue fn(ctx) to the thread's (or window owner's) queue; DispatchMessageW of the item
// calls it on that thread. FALSE with ERROR_INVALID_THREAD_ID / ERROR_INVALID_WINDOW_HANDLE, in which case
// ctx is still the caller's. Items still queued when the target thread ends are dropped without running
// (the caller learns of the end from the thread's handle).
BOOL CvPostThreadCall(DWORD threadId, void (*fn)(void* ctx), void* ctx);
BOOL CvPostWindowCall(HWND hwnd, void (*fn)(void* ctx), void* ctx);
// Gives the calling thread its queue now (idempotent).
void CvEnsureMessageQueue();
}

CV_END_EXPORTS
