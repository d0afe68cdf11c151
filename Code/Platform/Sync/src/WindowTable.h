// The process's window classes and message-only windows. Classes are found by name without case (or by
// atom); window handles are never reused while the process runs.
#pragma once

#include <Sync/Message.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cvsync {

struct WindowInfo {
  WNDPROC proc = nullptr;
  DWORD threadId = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
};

class CvWindowTable {
 public:
  static CvWindowTable& Instance();

  // 0 with *error ERROR_CLASS_ALREADY_EXISTS / ERROR_INVALID_PARAMETER.
  ATOM RegisterClass(LPCWSTR name, WNDPROC proc, HINSTANCE instance, DWORD* error);
  bool UnregisterClass(LPCWSTR name);
  // A new window of the class owned by threadId; null with ERROR_CANNOT_FIND_WND_CLASS.
  HWND Create(LPCWSTR className, DWORD threadId, HINSTANCE instance, LONG_PTR id, DWORD* error);
  bool Find(HWND hwnd, WindowInfo* info);
  bool Remove(HWND hwnd);
  // Swaps one field (GWLP_*); false with ERROR_INVALID_WINDOW_HANDLE / ERROR_INVALID_INDEX.
  bool SetLong(HWND hwnd, int index, LONG_PTR value, LONG_PTR* previous, DWORD* error);
  bool GetLong(HWND hwnd, int index, LONG_PTR* value, DWORD* error);
  void RemoveThreadWindows(DWORD threadId);

 private:
  struct ClassInfo {
    WNDPROC proc;
    HINSTANCE instance;
    ATOM atom;
  };
  static std::u16string Key(LPCWSTR name);
  ClassInfo* FindClass(LPCWSTR name);  // caller holds mutex_
  static LONG_PTR* Field(WindowInfo& w, int index);

  std::mutex mutex_;
  std::map<std::u16string, ClassInfo> classes_;     // guarded by mutex_; key folded to lower case
  std::unordered_map<uintptr_t, WindowInfo> windows_;  // guarded by mutex_
  uintptr_t nextWindow_ = 0x10010;                  // guarded by mutex_
  ATOM nextAtom_ = 0xC100;                           // guarded by mutex_
};

}  // namespace cvsync
