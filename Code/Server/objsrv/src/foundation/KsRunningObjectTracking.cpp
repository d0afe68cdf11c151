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

// The tracker's class was found not registered: every object handed to a client would otherwise search the
// class registrations for it again. Forgotten with the option.
std::atomic<bool> g_trackerAbsent{false};

IKSRunningObjectTracker* CreateTrackerWhenWanted() {
  if (g_trackerAbsent.load() || !UseRunningObjectTracker()) return nullptr;
  IKSRunningObjectTracker* tracker = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_KSRunningObjectTracker, nullptr, CLSCTX_SERVER,
                                      IID_IKSRunningObjectTracker, reinterpret_cast<void**>(&tracker));
  if (hr == REGDB_E_CLASSNOTREG) g_trackerAbsent.store(true);
  return SUCCEEDED(hr) ? tracker : nullptr;
}

// Installed when the module is loaded: only a function pointer is stored, the registry is read at the first
// strong connection.
const bool g_trackerInstalled = (KsSetRunningObjectTrackerFactory(&CreateTrackerWhenWanted), true);

}  // namespace

void KsForgetUseRotOption() {
  g_useRot.store(-1);
  g_trackerAbsent.store(false);
}
