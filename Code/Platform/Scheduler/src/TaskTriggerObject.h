// One trigger of a work item: reads and writes the item's trigger at its index through the task it holds.
#pragma once

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>
#include <SchedulerCom/TaskScheduler.h>

class TaskObject;

class TaskTriggerObject : public CvObjectRoot, public ITaskTrigger {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  // A trigger object of task's trigger index; *out owned by the caller, it holds a reference on task.
  static HRESULT Make(TaskObject* task, WORD index, ITaskTrigger** out);

  // E_INVALIDARG for a record CvIsValidTrigger refuses; SCHED_E_TRIGGER_NOT_FOUND once the trigger was deleted.
  HRESULT SetTrigger(const TASK_TRIGGER* pTrigger) override;
  HRESULT GetTrigger(TASK_TRIGGER* pTrigger) override;
  HRESULT GetTriggerString(LPWSTR* ppwszTrigger) override;

 private:
  ComPtr<ITask> owner_;
  TaskObject* task_ = nullptr;
  WORD index_ = 0;
};
