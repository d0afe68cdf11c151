#include "MaintenanceTask.h"

#include "ConsoleProgramLocator.h"
#include "MaintenanceTaskCommandLine.h"
#include "SnapinStrings.h"
#include "WaitCursor.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsScheduler.h>
#include <SchedulerCom/TaskScheduler.h>

#include <Base/Time.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Security/Accounts.h>

#include <algorithm>

namespace {

constexpr unsigned kMostNumberedNames = 99;

bool NameTaken(HRESULT hr) {
  return hr == static_cast<HRESULT>(0x80030050) || hr == static_cast<HRESULT>(0x80070050);
}

CString TakeTaskText(LPWSTR text) {
  CString value(text ? text : u"");
  CoTaskMemFree(text);
  return value;
}

CString ThisComputerName() {
  char16_t name[256] = {};
  DWORD size = 256;
  return GetComputerNameW(name, &size) ? CString(name, static_cast<int>(size)) : CString();
}

// The error object the work item left for its last failing call, when it publishes one on that interface.
void TakeErrorObject(IUnknown* item, REFIID iid, IErrorInfo** error) {
  if (!error) return;
  *error = nullptr;
  ComPtr<ISupportErrorInfo> support;
  if (SUCCEEDED(item->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) &&
      support->InterfaceSupportsErrorInfo(iid) == S_OK)
    GetErrorInfo(0, error);
}

}  // namespace

MaintenanceTask::Preparation MaintenanceTask::Prepare(LONG command, const AccountPrompt& askAccount) {
  if (task_) return Preparation::kReady;
  WaitCursor wait;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  if (FAILED(MakeWorkItem()) || FAILED(AddDailyTrigger(task_.Get(), now.wHour, now.wMinute))) {
    Drop();
    return Preparation::kUnavailable;
  }
  if (const auto* program = MaintenanceTaskCommandLine::Find(command))
    task_->SetApplicationName(ConsoleProgramLocator::Locate(program->file).GetString());
  bool given = false;
  if (FAILED(SetAccount(askAccount, &given)) || !given) {
    Drop();
    return Preparation::kDeclined;
  }
  return Preparation::kReady;
}

HRESULT MaintenanceTask::MakeWorkItem() {
  HRESULT hr = KsStartTaskSchedulerService();
  if (FAILED(hr)) return hr;
  hr = KsNewScheduledTask(nullptr, kTemporaryName, &task_);
  // A temporary item an earlier run left on disk is taken over; saving it under the job name removes that file.
  if (FAILED(hr)) hr = KsOpenScheduledTask(nullptr, kTemporaryName, &task_);
  return hr;
}

HRESULT MaintenanceTask::AddDailyTrigger(ITask* task, WORD hour, WORD minute) {
  WORD count = 0;
  HRESULT hr = task->GetTriggerCount(&count);
  if (FAILED(hr) || count > 0) return hr;
  SYSTEMTIME today{};
  GetLocalTime(&today);
  TASK_TRIGGER daily{};
  daily.cbTriggerSize = sizeof daily;
  daily.wBeginYear = today.wYear;
  daily.wBeginMonth = today.wMonth;
  daily.wBeginDay = today.wDay;
  daily.wStartHour = hour;
  daily.wStartMinute = minute;
  daily.TriggerType = TASK_TIME_TRIGGER_DAILY;
  daily.Type.Daily.DaysInterval = 1;
  WORD index = 0;
  ComPtr<ITaskTrigger> trigger;
  hr = task->CreateTrigger(&index, &trigger);
  return FAILED(hr) ? hr : trigger->SetTrigger(&daily);
}

HRESULT MaintenanceTask::SetAccount(const AccountPrompt& askAccount, bool* given) {
  LPWSTR current = nullptr;
  CString account = SUCCEEDED(task_->GetAccountInformation(&current)) ? TakeTaskText(current) : CString();
  CString password;
  *given = askAccount && askAccount(&account, &password);
  const HRESULT hr = *given ? task_->SetAccountInformation(account.GetString(), password.GetString()) : S_OK;
  // The password is not kept beyond the work item, which holds it protected.
  std::fill_n(password.GetBuffer(), password.GetLength(), u'\0');
  return hr;
}

CString MaintenanceTask::TriggerText() const {
  LPWSTR text = nullptr;
  return task_ && SUCCEEDED(task_->GetTriggerString(0, &text)) ? TakeTaskText(text) : CString();
}

CString MaintenanceTask::DefaultJobName(LONG command, const OptionalText& computer, const OptionalText& vault) {
  const auto* program = MaintenanceTaskCommandLine::Find(command);
  if (!program) return CString();
  BStr display(KsGetComputerDisplayName(ToolCommand::Arg(computer)));
  return FormatSnapinString(program->jobNameId, {display.Get(), ToolCommand::Arg(vault)});
}

HRESULT MaintenanceTask::Save(ToolCommand command, LONG dayCount, CString* savedName, IErrorInfo** error) {
  if (error) *error = nullptr;
  if (!MaintenanceTaskCommandLine::Find(command.id)) return E_NOTIMPL;
  if (!task_) return E_UNEXPECTED;
  if (!command.computer || command.computer->IsEmpty()) command.computer = ThisComputerName();
  const std::u16string parameters = *MaintenanceTaskCommandLine::Parameters(command, dayCount);
  HRESULT hr = task_->SetParameters(parameters.c_str());
  if (FAILED(hr)) {
    TakeErrorObject(task_.Get(), IID_ITask, error);
    return hr;
  }
  hr = SaveUnderName(task_.Get(), command.detail2 ? *command.detail2 : CString(), savedName);
  if (FAILED(hr)) {
    TakeErrorObject(task_.Get(), IID_IPersistFile, error);
    return hr;
  }
  Drop();
  return hr;
}

HRESULT MaintenanceTask::SaveUnderName(ITask* task, const CString& name, CString* savedName) {
  ComPtr<IPersistFile> file;
  HRESULT hr = task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (FAILED(hr)) return hr;
  LPOLESTR current = nullptr;
  hr = file->GetCurFile(&current);
  if (FAILED(hr)) return hr;
  std::u16string path = TakeTaskText(current).GetString();
  const std::u16string temporary = kTemporaryName;
  if (const size_t at = path.find(temporary); at != std::u16string::npos) path.replace(at, temporary.size(), name.GetString());
  std::u16string target = path;
  hr = file->Save(target.c_str(), TRUE);
  for (unsigned n = 2; NameTaken(hr) && n <= kMostNumberedNames; ++n) {
    target = MaintenanceTaskCommandLine::Numbered(path, n);
    hr = file->Save(target.c_str(), TRUE);
  }
  if (SUCCEEDED(hr) && savedName) {
    const size_t slash = target.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? target : target.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, u".job") == 0) name.resize(name.size() - 4);
    *savedName = CString(name.c_str());
  }
  return hr;
}
