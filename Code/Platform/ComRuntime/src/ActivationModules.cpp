// Loaded in-process servers. The table is guarded by one mutex; a module is loaded and unloaded under it, so
// two activations of one path never load it twice, and DllCanUnloadNow is asked while no new activation can
// pick the module up.
#include "ActivationModules.h"

#include <Base/CvLockGuard.h>
#include <Base/CvMutex.h>
#include <Base/ThreadSafety.h>
#include <Com/TypeInfo.h>
#include <ComRuntime/Activation.h>
#include <Modules/Modules.h>

#include <map>
#include <vector>

namespace {

using CanUnloadNow = HRESULT (*)();

template <class F>
F ExportAs(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Module {
  HMODULE handle;
  CvDllGetClassObject getClassObject;
  CanUnloadNow canUnloadNow;  // null when the module does not export it: never unloaded
};

class InprocServers {
 public:
  static InprocServers& Instance() {
    static InprocServers* instance = new InprocServers;  // lives until exit; never destroyed
    return *instance;
  }

  HRESULT Entry(const std::u16string& path, CvDllGetClassObject* entry) {
    CvLockGuard lock(mutex_);
    auto it = modules_.find(path);
    if (it == modules_.end()) {
      Module loaded{};
      HRESULT hr = Load(path, &loaded);
      if (FAILED(hr)) return hr;
      it = modules_.emplace(path, loaded).first;
    }
    *entry = it->second.getClassObject;
    return S_OK;
  }

  void FreeLater(HMODULE module) {
    CvLockGuard lock(mutex_);
    later_.push_back(module);
  }

  void FreeIdle() {
    CvLockGuard lock(mutex_);
    for (HMODULE module : later_) FreeLibrary(module);
    later_.clear();
    for (auto it = modules_.begin(); it != modules_.end();) {
      if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
        CvForgetTypeInfoOfModule(reinterpret_cast<const void*>(it->second.canUnloadNow));
        FreeLibrary(it->second.handle);
        it = modules_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  static HRESULT Load(const std::u16string& path, Module* module) {
    SetLastError(ERROR_SUCCESS);
    module->handle = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (!module->handle) return GetLastError() == ERROR_MOD_NOT_FOUND ? CO_E_DLLNOTFOUND : CO_E_ERRORINDLL;
    module->getClassObject = ExportAs<CvDllGetClassObject>(module->handle, "DllGetClassObject");
    module->canUnloadNow = ExportAs<CanUnloadNow>(module->handle, "DllCanUnloadNow");
    if (module->getClassObject) return S_OK;
    FreeLibrary(module->handle);
    return CO_E_ERRORINDLL;
  }

  CvMutex mutex_;
  std::map<std::u16string, Module> modules_ CV_GUARDED_BY(mutex_);  // by path as registered
  std::vector<HMODULE> later_ CV_GUARDED_BY(mutex_);                // one reference each
};

}  // namespace

HRESULT CvInprocServerEntry(const std::u16string& path, CvDllGetClassObject* entry) {
  return InprocServers::Instance().Entry(path, entry);
}

void CvFreeIdleInprocServers() { InprocServers::Instance().FreeIdle(); }

void CvFreeLibraryLater(HMODULE module) { InprocServers::Instance().FreeLater(module); }

void CoFreeUnusedLibraries() { CvFreeIdleInprocServers(); }

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CvFreeIdleInprocServers(); }
