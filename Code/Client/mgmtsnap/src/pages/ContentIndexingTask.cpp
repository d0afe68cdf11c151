#include "ContentIndexingTask.h"

#include "ConsoleProgramLocator.h"
#include "MaintenanceTask.h"
#include "MaintenanceTaskCommandLine.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsScheduler.h>

#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Security/Accounts.h>

#include <algorithm>

namespace {

CString TakeTaskText(LPWSTR text) {
  CString value(text ? text : u"");
  CoTaskMemFree(text);
  return value;
}

std::u16string ThisComputerName() {
  char16_t name[256] = {};
  DWORD size = 256;
  return GetComputerNameW(name, &size) ? std::u16string(name, size) : std::u16string();
}

void TakeErrorObject(IUnknown* item, REFIID iid, IErrorInfo** error) {
  ComPtr<ISupportErrorInfo> support;
  if (SUCCEEDED(item->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) &&
      support->InterfaceSupportsErrorInfo(iid) == S_OK)
    GetErrorInfo(0, error);
}

}  // namespace

// Each argument is quoted whole, so a quote or backslash in a vault's or computer's name stays inside its argument
// when the scheduler starts the filter.
std::u16string ContentIndexingTask::Parameters(const std::u16string& computer, const std::u16string& vault) {
  const std::u16string name = computer.empty() ? ThisComputerName() : computer;
  std::u16string line;
  if (!name.empty()) line = MaintenanceTaskCommandLine::Quote(u"M:" + name) + u' ';
  return line + MaintenanceTaskCommandLine::Quote(vault);
}

bool ContentIndexingTask::Prepare(bool probe, const AccountPrompt& askAccount) {
  if (task_) return true;
  WaitCursor wait;
  foundByName_ = false;
  if (FAILED(KsStartTaskSchedulerService()) || FAILED(OpenOrMake())) {
    Drop();
    return false;
  }
  if (!probe && !SetAccount(askAccount)) {
    Drop();
    return true;
  }
  if (!probe) return true;
  Drop();
  return true;
}

HRESULT ContentIndexingTask::OpenOrMake() {
  temporary_ = false;
  foundByName_ = SUCCEEDED(KsOpenScheduledTask(nullptr, name_.c_str(), &task_));
  foundTrigger_ = foundByName_ ? TriggerText() : CString();
  if (foundByName_) {
    saved_ = true;
    return S_OK;
  }
  // A temporary item an earlier run left on disk is taken over; saving it under the task name removes that file.
  HRESULT hr = KsOpenScheduledTask(nullptr, MaintenanceTask::kTemporaryName, &task_);
  if (FAILED(hr)) hr = KsNewScheduledTask(nullptr, MaintenanceTask::kTemporaryName, &task_);
  if (FAILED(hr)) return hr;
  temporary_ = true;
  if (FAILED(hr = MaintenanceTask::AddDailyTrigger(task_.Get(), 0, 0))) return hr;
  return task_->SetApplicationName(ConsoleProgramLocator::Locate(kFilterProgram).GetString());
}

bool ContentIndexingTask::SetAccount(const AccountPrompt& askAccount) {
  LPWSTR current = nullptr;
  CString account = SUCCEEDED(task_->GetAccountInformation(&current)) ? TakeTaskText(current) : CString();
  CString password;
  const bool given = askAccount && askAccount(&account, &password);
  const bool set = given && SUCCEEDED(task_->SetAccountInformation(account.GetString(), password.GetString()));
  // The password is not kept beyond the work item, which holds it protected.
  std::fill_n(password.GetBuffer(), password.GetLength(), u'\0');
  return set;
}

CString ContentIndexingTask::TriggerText() const {
  WORD count = 0;
  LPWSTR text = nullptr;
  if (!task_ || FAILED(task_->GetTriggerCount(&count)) || count == 0) return CString();
  return SUCCEEDED(task_->GetTriggerString(0, &text)) ? TakeTaskText(text) : CString();
}

HRESULT ContentIndexingTask::Save(const std::u16string& parameters, IErrorInfo** error) {
  *error = nullptr;
  if (!task_) return E_UNEXPECTED;
  HRESULT hr = task_->SetParameters(parameters.c_str());
  if (FAILED(hr)) {
    TakeErrorObject(task_.Get(), IID_ITask, error);
    return hr;
  }
  WaitCursor wait;
  if (temporary_) {
    hr = MaintenanceTask::SaveUnderName(task_.Get(), CString(name_.c_str()), nullptr);
  } else {
    // A work item found under its name keeps its file; the account and parameters set here are written into it.
    ComPtr<IPersistFile> file;
    hr = task_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) hr = file->Save(nullptr, TRUE);
  }
  if (FAILED(hr)) {
    TakeErrorObject(task_.Get(), IID_IPersistFile, error);
    return hr;
  }
  temporary_ = false;
  saved_ = true;
  return S_OK;
}

void ContentIndexingTask::Delete() {
  Drop();
  ITask* none = nullptr;
  if (SUCCEEDED(KsDeleteScheduledTask(nullptr, name_.c_str(), &none))) saved_ = false;
}

void ContentIndexingTask::Drop() {
  task_ = nullptr;
  temporary_ = false;
}
