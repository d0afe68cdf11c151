#include "KsRunningObjectTracking.h"

#include "CKSBase.h"
#include "KsProductRoot.h"

#include <ComRuntime/ComRuntime.h>
#include <Registry/Registry.h>

#include <atomic>

namespace {

// "UseROT" under \OML: read once per process (-1 = not read yet). A missing key or value means on.
std::atomic<int> g_useRot{-1};

bool UseRunningObjectTracker() {
  int state = g_useRot.load();
  if (state >= 0) return state != 0;
  bool on = true;
  HKEY key = nullptr;
  if (SUCCEEDED(KsOpenProductKey(u"\\OML", &key))) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExW(key, u"UseROT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
        ERROR_SUCCESS) {
      on = value != 0;
    }
    RegCloseKey(key);
  }
  g_useRot.store(on ? 1 : 0);
  return on;
}

IKSRunningObjectTracker* CreateTrackerWhenWanted() {
  if (!UseRunningObjectTracker()) return nullptr;
  IKSRunningObjectTracker* tracker = nullptr;
  if (FAILED(CoCreateInstance(CLSID_KSRunningObjectTracker, nullptr, CLSCTX_SERVER, IID_IKSRunningObjectTracker,
                              reinterpret_cast<void**>(&tracker)))) {
    return nullptr;
  }
  return tracker;
}

// Installed when the module is loaded: only a function pointer is stored, the registry is read at the first
// strong connection.
const bool g_trackerInstalled = (KsSetRunningObjectTrackerFactory(&CreateTrackerWhenWanted), true);

}  // namespace

void KsForgetUseRotOption() { g_useRot.store(-1); }
