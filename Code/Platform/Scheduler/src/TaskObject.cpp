#include "TaskObject.h"

#include "TaskErrors.h"
#include "TaskMemory.h"
#include "TaskTriggerObject.h"

#include <Scheduler/SchedulerCodes.h>
#include <Scheduler/TriggerTimes.h>

#include <Base/CvLockGuard.h>
#include <Base/Utf.h>
#include <Com/ComPtr.h>

#include <algorithm>
#include <unistd.h>

namespace {

TASK_TRIGGER DefaultTrigger() {
  // A new trigger is a single run today at the current minute, a valid record that the caller then sets.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  TASK_TRIGGER trigger{};
  trigger.cbTriggerSize = sizeof(TASK_TRIGGER);
  trigger.wBeginYear = now.wYear;
  trigger.wBeginMonth = now.wMonth;
  trigger.wBeginDay = now.wDay;
  trigger.wStartHour = now.wHour;
  trigger.wStartMinute = now.wMinute;
  trigger.TriggerType = TASK_TIME_TRIGGER_ONCE;
  return trigger;
}

bool Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  const WORD av[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute};
  const WORD bv[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute};
  return std::lexicographical_compare(av, av + 5, bv, bv + 5);
}

}  // namespace

const CvInterfaceEntry* TaskObject::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<TaskObject, ITask>(IID_IUnknown), CvEntry<TaskObject, ITask>(), CvEntry<TaskObject, IPersistFile>(),
      CvEntryAs<TaskObject, IPersistFile>(IID_IPersist), CvEntry<TaskObject, IProvideTaskPage>(),
      CvEntry<TaskObject, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT TaskObject::Make(const std::string& path, bool load, REFIID iid, void** ppv) {
  ComPtr<ITask> made;
  HRESULT hr = CvCreator<TaskObject>::CreateInstance(nullptr, IID_ITask, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  auto* self = static_cast<TaskObject*>(made.Get());
  {
    CvLockGuard lock(self->mutex_);
    self->path_ = path;
    self->fresh_ = !load;
    if (load) hr = CvLoadWorkItem(path, &self->item_);
  }
  return FAILED(hr) ? hr : made->QueryInterface(iid, ppv);
}

HRESULT TaskObject::ReadTrigger(WORD index, TASK_TRIGGER* trigger) {
  CvLockGuard lock(mutex_);
  if (index >= item_.triggers.size()) return SCHED_E_TRIGGER_NOT_FOUND;
  *trigger = item_.triggers[index];
  return S_OK;
}

HRESULT TaskObject::WriteTrigger(WORD index, const TASK_TRIGGER& trigger) {
  if (!CvIsValidTrigger(trigger)) return E_INVALIDARG;
  CvLockGuard lock(mutex_);
  if (index >= item_.triggers.size()) return SCHED_E_TRIGGER_NOT_FOUND;
  item_.triggers[index] = trigger;
  dirty_ = true;
  return S_OK;
}

HRESULT TaskObject::CreateTrigger(WORD* piNewTrigger, ITaskTrigger** ppTrigger) {
  if (!piNewTrigger || !ppTrigger) return E_POINTER;
  *ppTrigger = nullptr;
  WORD index = 0;
  {
    CvLockGuard lock(mutex_);
    if (item_.triggers.size() >= 0xFFFF) return E_OUTOFMEMORY;
    index = static_cast<WORD>(item_.triggers.size());
    item_.triggers.push_back(DefaultTrigger());
    dirty_ = true;
  }
  *piNewTrigger = index;
  return TaskTriggerObject::Make(this, index, ppTrigger);
}

HRESULT TaskObject::DeleteTrigger(WORD iTrigger) {
  CvLockGuard lock(mutex_);
  if (iTrigger >= item_.triggers.size()) return SCHED_E_TRIGGER_NOT_FOUND;
  item_.triggers.erase(item_.triggers.begin() + iTrigger);
  dirty_ = true;
  return S_OK;
}

HRESULT TaskObject::GetTriggerCount(WORD* pwCount) {
  if (!pwCount) return E_POINTER;
  CvLockGuard lock(mutex_);
  *pwCount = static_cast<WORD>(item_.triggers.size());
  return S_OK;
}

HRESULT TaskObject::GetTrigger(WORD iTrigger, ITaskTrigger** ppTrigger) {
  if (!ppTrigger) return E_POINTER;
  *ppTrigger = nullptr;
  TASK_TRIGGER trigger;
  const HRESULT hr = ReadTrigger(iTrigger, &trigger);
  return FAILED(hr) ? hr : TaskTriggerObject::Make(this, iTrigger, ppTrigger);
}

HRESULT TaskObject::GetTriggerString(WORD iTrigger, LPWSTR* ppwszTrigger) {
  if (!ppwszTrigger) return E_POINTER;
  *ppwszTrigger = nullptr;
  TASK_TRIGGER trigger;
  const HRESULT hr = ReadTrigger(iTrigger, &trigger);
  return FAILED(hr) ? hr : CopyToTaskMemory(CvTriggerString(trigger), ppwszTrigger);
}

HRESULT TaskObject::GetNextRunTime(SYSTEMTIME* pstNextRun) {
  if (!pstNextRun) return E_POINTER;
  *pstNextRun = SYSTEMTIME{};
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CvLockGuard lock(mutex_);
  bool found = false;
  for (const TASK_TRIGGER& trigger : item_.triggers) {
    SYSTEMTIME next{};
    if (CvNextTriggerRun(trigger, now, &next) && (!found || Earlier(next, *pstNextRun))) *pstNextRun = next, found = true;
  }
  return found ? S_OK : SCHED_S_TASK_NO_VALID_TRIGGERS;
}

HRESULT TaskObject::GetMostRecentRunTime(SYSTEMTIME* pstLastRun) {
  if (!pstLastRun) return E_POINTER;
  CvLockGuard lock(mutex_);
  *pstLastRun = item_.lastRun;
  return item_.lastRun.wYear == 0 ? SCHED_S_TASK_HAS_NOT_RUN : S_OK;
}

HRESULT TaskObject::GetStatus(HRESULT* phrStatus) {
  if (!phrStatus) return E_POINTER;
  CvLockGuard lock(mutex_);
  *phrStatus = item_.status;
  return S_OK;
}

HRESULT TaskObject::GetExitCode(DWORD* pdwExitCode) {
  if (!pdwExitCode) return E_POINTER;
  CvLockGuard lock(mutex_);
  *pdwExitCode = item_.exitCode;
  if (item_.lastRun.wYear == 0) return SCHED_S_TASK_HAS_NOT_RUN;
  return item_.lastResult;
}

HRESULT TaskObject::SetAccountInformation(LPCWSTR pwszAccountName, LPCWSTR pwszPassword) {
  if (!pwszAccountName) return PublishTaskError(E_INVALIDARG, IID_ITask);
  std::vector<uint8_t> blob;
  const HRESULT hr = CvProtectPassword(pwszPassword ? pwszPassword : u"", &blob);
  if (FAILED(hr)) return PublishTaskError(hr, IID_ITask);
  CvLockGuard lock(mutex_);
  item_.accountSet = true;
  item_.account = pwszAccountName;
  item_.protectedPassword = std::move(blob);
  dirty_ = true;
  return S_OK;
}

HRESULT TaskObject::GetAccountInformation(LPWSTR* ppwszAccountName) {
  if (!ppwszAccountName) return E_POINTER;
  *ppwszAccountName = nullptr;
  CvLockGuard lock(mutex_);
  if (!item_.accountSet) return PublishTaskError(SCHED_E_ACCOUNT_INFORMATION_NOT_SET, IID_ITask);
  return CopyToTaskMemory(item_.account, ppwszAccountName);
}

HRESULT TaskObject::SetText(std::u16string CvWorkItem::*field, LPCWSTR value) {
  if (!value) return PublishTaskError(E_INVALIDARG, IID_ITask);
  CvLockGuard lock(mutex_);
  item_.*field = value;
  dirty_ = true;
  return S_OK;
}

HRESULT TaskObject::GetText(std::u16string CvWorkItem::*field, LPWSTR* out) {
  if (!out) return E_POINTER;
  CvLockGuard lock(mutex_);
  return CopyToTaskMemory(item_.*field, out);
}

HRESULT TaskObject::SetApplicationName(LPCWSTR v) { return SetText(&CvWorkItem::application, v); }
HRESULT TaskObject::GetApplicationName(LPWSTR* v) { return GetText(&CvWorkItem::application, v); }
HRESULT TaskObject::SetParameters(LPCWSTR v) { return SetText(&CvWorkItem::parameters, v); }
HRESULT TaskObject::GetParameters(LPWSTR* v) { return GetText(&CvWorkItem::parameters, v); }
HRESULT TaskObject::SetWorkingDirectory(LPCWSTR v) { return SetText(&CvWorkItem::workingDirectory, v); }
HRESULT TaskObject::GetWorkingDirectory(LPWSTR* v) { return GetText(&CvWorkItem::workingDirectory, v); }

HRESULT TaskObject::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_CTask;
  return S_OK;
}

HRESULT TaskObject::IsDirty() {
  CvLockGuard lock(mutex_);
  return dirty_ ? S_OK : S_FALSE;
}

HRESULT TaskObject::TargetPath(LPCOLESTR name, std::string* path) {
  std::u16string base = name;
  const size_t slash = base.find_last_of(u"/\\");
  if (slash != std::u16string::npos) base = base.substr(slash + 1);
  if (!CvIsValidWorkItemName(base)) return E_INVALIDARG;
  const DWORD error = CvWorkItemPath(base, path);
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error);
}

HRESULT TaskObject::Load(LPCOLESTR pszFileName, DWORD) {
  std::string path;
  HRESULT hr = pszFileName ? TargetPath(pszFileName, &path) : E_INVALIDARG;
  if (FAILED(hr)) return PublishTaskError(hr, IID_IPersistFile);
  CvWorkItem item;
  hr = CvLoadWorkItem(path, &item);
  if (FAILED(hr)) return PublishTaskError(hr, IID_IPersistFile);
  CvLockGuard lock(mutex_);
  path_ = path;
  item_ = std::move(item);
  dirty_ = fresh_ = false;
  return S_OK;
}

HRESULT TaskObject::Save(LPCOLESTR pszFileName, BOOL fRemember) {
  return PublishTaskError(SaveItem(pszFileName, fRemember), IID_IPersistFile);
}

HRESULT TaskObject::SaveItem(LPCOLESTR pszFileName, BOOL fRemember) {
  CvLockGuard lock(mutex_);
  std::string target = path_;
  if (pszFileName) {
    const HRESULT hr = TargetPath(pszFileName, &target);
    if (FAILED(hr)) return hr;
  }
  // An item made by its class has no file until it is saved under a name.
  if (target.empty()) return E_INVALIDARG;
  const bool inPlace = target == path_;
  const HRESULT hr = CvSaveWorkItem(target, item_, !inPlace || fresh_);
  if (FAILED(hr)) return hr;
  if (inPlace) {
    dirty_ = fresh_ = false;
  } else if (fRemember) {
    // Saving under a new name renames the item: the old file goes.
    if (!fresh_) unlink(path_.c_str());
    path_ = target;
    dirty_ = fresh_ = false;
  }
  return S_OK;
}

HRESULT TaskObject::SaveCompleted(LPCOLESTR) { return S_OK; }

HRESULT TaskObject::GetCurFile(LPOLESTR* ppszFileName) {
  if (!ppszFileName) return E_POINTER;
  CvLockGuard lock(mutex_);
  return CopyToTaskMemory(Utf8ToWide(path_), ppszFileName);
}

HRESULT TaskObject::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kPublishing[] = {&IID_ITask, &IID_IPersistFile};
  return CvInterfaceSupportsErrorInfo(riid, kPublishing, 2);
}

HRESULT TaskObject::GetPage(LONG, BOOL, void** phPage) {
  if (!phPage) return E_POINTER;
  *phPage = nullptr;
  return E_NOTIMPL;
}
