#include "TaskSchedulerObject.h"

#include "TaskMemory.h"
#include "TaskObject.h"
#include "WorkItemEnum.h"

#include <Scheduler/WorkItemFile.h>

#include <Security/Accounts.h>
#include <Security/AccountDirectory.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file of a named item; E_INVALIDARG for a name no item can have.
HRESULT ItemPath(LPCWSTR name, std::string* path) {
  if (!name || !CvIsValidWorkItemName(name)) return E_INVALIDARG;
  const DWORD error = CvWorkItemPath(name, path);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

}  // namespace

const CvInterfaceEntry* TaskSchedulerObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<TaskSchedulerObject, ITaskScheduler>(IID_IUnknown),
                                           CvEntry<TaskSchedulerObject, ITaskScheduler>(), CvEndEntry()};
  return table;
}

HRESULT TaskSchedulerObject::SetTargetComputer(LPCWSTR pwszComputer) {
  if (!pwszComputer || cvsec::IsThisComputerName(pwszComputer)) return S_OK;
  return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
}

HRESULT TaskSchedulerObject::GetTargetComputer(LPWSTR* ppwszComputer) {
  if (!ppwszComputer) return E_POINTER;
  *ppwszComputer = nullptr;
  char16_t name[64];
  DWORD size = 64;
  if (!GetComputerNameW(name, &size)) return HRESULT_FROM_WIN32(GetLastError());
  return CopyToTaskMemory(u"\\\\" + std::u16string(name, size), ppwszComputer);
}

HRESULT TaskSchedulerObject::Enum(IEnumWorkItems** ppEnumWorkItems) {
  if (!ppEnumWorkItems) return E_POINTER;
  *ppEnumWorkItems = nullptr;
  std::vector<std::u16string> names = CvWorkItemNames();
  for (std::u16string& name : names) name += u".job";
  return WorkItemEnum::Make(std::move(names), 0, ppEnumWorkItems);
}

HRESULT TaskSchedulerObject::Activate(LPCWSTR pwszName, REFIID riid, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  std::string path;
  const HRESULT hr = ItemPath(pwszName, &path);
  return FAILED(hr) ? hr : TaskObject::Make(path, true, riid, reinterpret_cast<void**>(ppUnk));
}

HRESULT TaskSchedulerObject::Delete(LPCWSTR pwszName) {
  std::string path;
  const HRESULT hr = ItemPath(pwszName, &path);
  if (FAILED(hr)) return hr;
  if (unlink(path.c_str()) == 0) return S_OK;
  return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : E_ACCESSDENIED;
}

HRESULT TaskSchedulerObject::NewWorkItem(LPCWSTR pwszTaskName, REFCLSID rclsid, REFIID riid, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  *ppUnk = nullptr;
  if (rclsid != CLSID_CTask) return CLASS_E_CLASSNOTAVAILABLE;
  std::string path;
  const HRESULT hr = ItemPath(pwszTaskName, &path);
  if (FAILED(hr)) return hr;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  return TaskObject::Make(path, false, riid, reinterpret_cast<void**>(ppUnk));
}
