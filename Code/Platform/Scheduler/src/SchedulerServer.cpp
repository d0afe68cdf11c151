// The module's server entry points: the scheduler and the work item are in-process classes of this module
// (ThreadingModel "Both": their objects guard their own state), registered by DllRegisterServer.
#include "TaskObject.h"
#include "TaskSchedulerObject.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/Module.h>
#include <ComRuntime/Registrar.h>
#include <Modules/Modules.h>

#include <string>

namespace {

// A work item made by its class is an empty item with no file yet; the scheduler's NewWorkItem names one.
HRESULT CreateTask(IUnknown* outer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return TaskObject::Make(std::string(), false, iid, ppv);
}

const CvObjectMapEntry kObjectMap[] = {
    {&CLSID_CTaskScheduler, &CvCreator<TaskSchedulerObject>::CreateInstance},
    {&CLSID_CTask, &CreateTask},
    {nullptr, nullptr},
};

const char16_t kScript[] = uR"(
HKCR
{
    NoRemove CLSID
    {
        ForceRemove %SCHEDULER% = s 'Task scheduler'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
        ForceRemove %TASK% = s 'Scheduled work item'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Both'
            }
        }
    }
}
)";

std::u16string ModulePath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&ModulePath), &self))
    return {};
  char16_t buffer[4096];
  const DWORD n = GetModuleFileNameW(self, buffer, 4096);
  return n > 0 && n < 4096 ? std::u16string(buffer, n) : std::u16string();
}

HRESULT RunScript(bool doRegister) {
  const std::u16string module = ModulePath();
  if (module.empty()) return E_UNEXPECTED;
  CvRegistrar registrar;
  HRESULT hr = registrar.AddReplacement(u"MODULE", module.c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"SCHEDULER", CvGuidToString(CLSID_CTaskScheduler).c_str());
  if (SUCCEEDED(hr)) hr = registrar.AddReplacement(u"TASK", CvGuidToString(CLSID_CTask).c_str());
  if (FAILED(hr)) return hr;
  return doRegister ? registrar.StringRegister(kScript) : registrar.StringUnregister(kScript);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                            LPVOID* ppv) {
  return CvComBoundary([&] { return CvGetClassObject(kObjectMap, rclsid, riid, ppv); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return CvDllCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  return CvComBoundary([] { return RunScript(true); });
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return CvComBoundary([] { return RunScript(false); });
}
