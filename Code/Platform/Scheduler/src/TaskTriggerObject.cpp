#include "TaskTriggerObject.h"

#include "TaskMemory.h"
#include "TaskObject.h"

#include <Scheduler/TriggerTimes.h>

const CvInterfaceEntry* TaskTriggerObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<TaskTriggerObject, ITaskTrigger>(IID_IUnknown),
                                           CvEntry<TaskTriggerObject, ITaskTrigger>(), CvEndEntry()};
  return table;
}

HRESULT TaskTriggerObject::Make(TaskObject* task, WORD index, ITaskTrigger** out) {
  *out = nullptr;
  ComPtr<ITaskTrigger> made;
  const HRESULT hr =
      CvCreator<TaskTriggerObject>::CreateInstance(nullptr, IID_ITaskTrigger, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  auto* self = static_cast<TaskTriggerObject*>(made.Get());
  self->owner_ = static_cast<ITask*>(task);
  self->task_ = task;
  self->index_ = index;
  *out = made.Detach();
  return S_OK;
}

HRESULT TaskTriggerObject::SetTrigger(const TASK_TRIGGER* pTrigger) {
  if (!pTrigger) return E_POINTER;
  return task_->WriteTrigger(index_, *pTrigger);
}

HRESULT TaskTriggerObject::GetTrigger(TASK_TRIGGER* pTrigger) {
  if (!pTrigger) return E_POINTER;
  return task_->ReadTrigger(index_, pTrigger);
}

HRESULT TaskTriggerObject::GetTriggerString(LPWSTR* ppwszTrigger) {
  if (!ppwszTrigger) return E_POINTER;
  *ppwszTrigger = nullptr;
  TASK_TRIGGER trigger;
  const HRESULT hr = task_->ReadTrigger(index_, &trigger);
  return FAILED(hr) ? hr : CopyToTaskMemory(CvTriggerString(trigger), ppwszTrigger);
}
