#include "WindowTable.h"

#include <Base/Errors.h>

#include <cwctype>

namespace cvsync {
namespace {

bool IsAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

}  // namespace

CvWindowTable& CvWindowTable::Instance() {
  static auto* table = new CvWindowTable;  // never destroyed: threads may end during shutdown
  return *table;
}

std::u16string CvWindowTable::Key(LPCWSTR name) {
  std::u16string key(name);
  for (auto& c : key) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

CvWindowTable::ClassInfo* CvWindowTable::FindClass(LPCWSTR name) {
  if (!name) return nullptr;
  if (IsAtom(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, info] : classes_) {
      if (info.atom == atom) return &info;
    }
    return nullptr;
  }
  auto it = classes_.find(Key(name));
  return it == classes_.end() ? nullptr : &it->second;
}

ATOM CvWindowTable::RegisterClass(LPCWSTR name, WNDPROC proc, HINSTANCE instance, DWORD* error) {
  if (!name || IsAtom(name) || !*name || !proc) {
    *error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (FindClass(name)) {
    *error = ERROR_CLASS_ALREADY_EXISTS;
    return 0;
  }
  ATOM atom = nextAtom_++;
  classes_[Key(name)] = ClassInfo{proc, instance, atom};
  return atom;
}

bool CvWindowTable::UnregisterClass(LPCWSTR name) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClassInfo* info = FindClass(name);
  if (!info) return false;
  for (auto it = classes_.begin(); it != classes_.end(); ++it) {
    if (&it->second == info) {
      classes_.erase(it);
      break;
    }
  }
  return true;
}

HWND CvWindowTable::Create(LPCWSTR className, DWORD threadId, HINSTANCE instance, LONG_PTR id, DWORD* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClassInfo* info = FindClass(className);
  if (!info) {
    *error = ERROR_CANNOT_FIND_WND_CLASS;
    return nullptr;
  }
  uintptr_t value = nextWindow_;
  nextWindow_ += 2;
  WindowInfo& w = windows_[value];
  w.proc = info->proc;
  w.threadId = threadId;
  w.instance = instance;
  w.id = id;
  return reinterpret_cast<HWND>(value);
}

bool CvWindowTable::Find(HWND hwnd, WindowInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == windows_.end()) return false;
  if (info) *info = it->second;
  return true;
}

bool CvWindowTable::Remove(HWND hwnd) {
  std::lock_guard<std::mutex> lock(mutex_);
  return windows_.erase(reinterpret_cast<uintptr_t>(hwnd)) != 0;
}

LONG_PTR* CvWindowTable::Field(WindowInfo& w, int index) {
  switch (index) {
    case GWLP_USERDATA:
      return &w.userData;
    case GWLP_ID:
      return &w.id;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR*>(&w.proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR*>(&w.instance);
    default:
      return nullptr;
  }
}

bool CvWindowTable::SetLong(HWND hwnd, int index, LONG_PTR value, LONG_PTR* previous, DWORD* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  LONG_PTR* field = it == windows_.end() ? nullptr : Field(it->second, index);
  if (!field) {
    *error = it == windows_.end() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_INDEX;
    return false;
  }
  *previous = *field;
  *field = value;
  return true;
}

bool CvWindowTable::GetLong(HWND hwnd, int index, LONG_PTR* value, DWORD* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  LONG_PTR* field = it == windows_.end() ? nullptr : Field(it->second, index);
  if (!field) {
    *error = it == windows_.end() ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_INDEX;
    return false;
  }
  *value = *field;
  return true;
}

void CvWindowTable::RemoveThreadWindows(DWORD threadId) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(windows_, [&](const auto& entry) { return entry.second.threadId == threadId; });
}

}  // namespace cvsync
