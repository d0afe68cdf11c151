// Shared helpers of the library's tests: process attach under a temporary machine state, error texts of the
// thread, and small registry writers.
#pragma once

#include "KsEntryPoints.h"
#include "KsErrorTable.h"

#include <Base/StateRoot.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <clocale>
#include <string>

// The process locale for the life of the object (the former one is put back): names must compare the same under
// each of kKsTestLocales. Applied() is false on a machine without that locale.
class KsTestLocale {
 public:
  explicit KsTestLocale(const char* name) : former_(std::setlocale(LC_ALL, nullptr)) {
    applied_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~KsTestLocale() { std::setlocale(LC_ALL, former_.c_str()); }
  KsTestLocale(const KsTestLocale&) = delete;
  KsTestLocale& operator=(const KsTestLocale&) = delete;
  bool Applied() const { return applied_; }

 private:
  std::string former_;
  bool applied_ = false;
};
inline constexpr const char* kKsTestLocales[] = {"C", "C.UTF-8"};

// Runs the library's process attach once (as the platform loader would) while a temporary state root is in place.
inline void KsTestAttach() {
  static bool attached = [] {
    CvTempStateRoot root;
    return DllMain(KsGetOwnModule(), DLL_PROCESS_ATTACH, nullptr) != FALSE;
  }();
  (void)attached;
}

// The description of the thread's error information ("<none>" without one); the information is taken.
inline std::u16string KsTestThreadErrorText() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return u"<none>";
  BSTR text = nullptr;
  info->GetDescription(&text);
  std::u16string result = text ? std::u16string(text, SysStringLen(text)) : u"";
  SysFreeString(text);
  info->Release();
  return result;
}

inline void KsTestWriteString(HKEY root, const std::u16string& path, const char16_t* name,
                              const std::u16string& text) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

inline void KsTestWriteDword(HKEY root, const std::u16string& path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

inline bool KsTestKeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}
