// The work item a maintenance wizard holds while "Later" is chosen: made on this computer's scheduler under a
// temporary name with a daily trigger, the console program and the account set, and saved under its job name with
// the command line only when the wizard finishes. Dropping it (cancel, "Now" again) leaves no file behind.
#pragma once

#include "ToolCommand.h"

#include <Base/CString.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>

#include <SchedulerCom/TaskScheduler.h>

#include <functional>

class MaintenanceTask {
 public:
  static constexpr const char16_t* kTemporaryName = u"$$$mgmtsnap_temp$$$";
  // 0xC1980017: "Unable to schedule task on computer '%2!ws!'."
  static constexpr DWORD kScheduleFailedCode = 0xC1980017;

  enum class Preparation {
    kReady,        // a work item is held
    kUnavailable,  // no scheduler service or no work item: only "Now" can be used
    kDeclined,     // the account was not given: back to "Now", nothing to say
  };
  // Asks the account the task runs under, starting from *account; false when cancelled.
  using AccountPrompt = std::function<bool(CString* account, CString* password)>;

  MaintenanceTask() = default;
  ~MaintenanceTask() { Drop(); }
  MaintenanceTask(const MaintenanceTask&) = delete;
  MaintenanceTask& operator=(const MaintenanceTask&) = delete;

  // Makes the work item for command (kept when one is held already).
  Preparation Prepare(LONG command, const AccountPrompt& askAccount);
  bool Held() const { return task_ != nullptr; }
  ITask* Get() const { return task_.Get(); }
  // The first trigger's sentence; empty without a work item or trigger.
  CString TriggerText() const;
  // The default job name of command for the computer (empty: this computer) and vault; empty for a command that
  // cannot be scheduled.
  static CString DefaultJobName(LONG command, const OptionalText& computer, const OptionalText& vault);

  // Writes command's parameters into the held item and saves it under command.detail2 (the job name), numbered
  // " (2)" ... " (99)" when that name is taken; E_NOTIMPL for a command that cannot be scheduled. On failure the
  // work item's error object, when it has one, goes to *error, and nothing is saved. On success the item is let
  // go and *savedName is its name.
  HRESULT Save(ToolCommand command, LONG dayCount, CString* savedName, IErrorInfo** error);
  void Drop() { task_ = nullptr; }

  // Gives task, when it has no trigger, one that fires every day from today at hour:minute (local time).
  static HRESULT AddDailyTrigger(ITask* task, WORD hour, WORD minute);
  // Saves task, whose file carries the temporary name, under name instead, numbered " (2)" ... " (99)" when that
  // file is taken; *savedName (when given) the name it was saved under.
  static HRESULT SaveUnderName(ITask* task, const CString& name, CString* savedName);

 private:
  HRESULT MakeWorkItem();
  HRESULT SetAccount(const AccountPrompt& askAccount, bool* given);

  ComPtr<ITask> task_;
};
