// Shared helpers of the library's tests: process attach under a temporary machine state, the test locale, and
// (KsTestHelpers.h) error texts of the thread and small registry writers.
#pragma once

#include "KsEntryPoints.h"
#include "KsErrorTable.h"
#include "KsTestHelpers.h"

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
