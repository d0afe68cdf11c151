// Window classes and message-only windows.
#include <Base/Errors.h>
#include <Sync/Message.h>
#include <Sync/Thread.h>

#include "MessageQueue.h"
#include "WindowTable.h"

using cvsync::CvWindowTable;

namespace cvsync {

LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowInfo info;
  if (!CvWindowTable::Instance().Find(hwnd, &info) || !info.proc) return 0;
  return info.proc(hwnd, message, wParam, lParam);
}

}  // namespace cvsync

extern "C" {

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD error = ERROR_SUCCESS;
  ATOM atom = CvWindowTable::Instance().RegisterClass(windowClass->lpszClassName, windowClass->lpfnWndProc,
                                                      windowClass->hInstance, &error);
  if (!atom) SetLastError(error);
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), windowClass->style, windowClass->lpfnWndProc, windowClass->cbClsExtra,
                 windowClass->cbWndExtra, windowClass->hInstance, windowClass->hIcon, windowClass->hCursor,
                 windowClass->hbrBackground, windowClass->lpszMenuName, windowClass->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (CvWindowTable::Instance().UnregisterClass(className)) return TRUE;
  SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
  return FALSE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  cvsync::CurrentQueue();  // a window's thread has a queue, so messages can reach it
  DWORD error = ERROR_SUCCESS;
  HWND hwnd = CvWindowTable::Instance().Create(className, GetCurrentThreadId(), instance,
                                               reinterpret_cast<LONG_PTR>(menu), &error);
  if (!hwnd) {
    SetLastError(error);
    return nullptr;
  }
  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  if (cvsync::CallWindowProcedure(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    CvWindowTable::Instance().Remove(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  cvsync::WindowInfo info;
  if (!CvWindowTable::Instance().Find(hwnd, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (info.threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  cvsync::CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
  CvWindowTable::Instance().Remove(hwnd);
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) DestroyWindow(hwnd);
  return 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  cvsync::WindowInfo info;
  if (!CvWindowTable::Instance().Find(hwnd, &info)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = GetCurrentProcessId();
  return info.threadId;
}

BOOL IsWindow(HWND hwnd) { return CvWindowTable::Instance().Find(hwnd, nullptr) ? TRUE : FALSE; }

BOOL IsWindowUnicode(HWND hwnd) { return IsWindow(hwnd); }

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR previous = 0;
  DWORD error = ERROR_SUCCESS;
  if (!CvWindowTable::Instance().SetLong(hwnd, index, value, &previous, &error)) {
    SetLastError(error);
    return 0;
  }
  SetLastError(ERROR_SUCCESS);  // lets callers tell a previous 0 from a failure
  return previous;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR value = 0;
  DWORD error = ERROR_SUCCESS;
  if (!CvWindowTable::Instance().GetLong(hwnd, index, &value, &error)) {
    SetLastError(error);
    return 0;
  }
  return value;
}

}  // extern "C"
