// The schedule of a maintenance task chosen for later: its first trigger as once, every n days, on week days of
// every n weeks or on a day of every month, from a start date and time. OK writes the trigger into the work item
// held in memory (the work item is saved with the wizard's Finish); OK stays disabled while the choice is
// incomplete, and a trigger the scheduler refuses keeps the dialog open with the reason.
#pragma once

#include <Ccl/CcDialog.h>

#include <Com/ComPtr.h>

#include <SchedulerCom/TaskScheduler.h>

class TaskScheduleDialog : public CcDialog {
 public:
  static constexpr WORD kTemplateId = 23200;
  static constexpr int kKind = 23201, kTime = 23202, kDate = 23203, kEvery = 23204, kEveryUnit = 23205,
                       kFirstDay = 23206, kLastDay = 23212, kDayOfMonth = 23213, kDayOfMonthLabel = 23214,
                       kEveryLabel = 23215;

  TaskScheduleDialog(QWidget* parent, const QString& caption, ITaskTrigger* trigger);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool UpdateData(bool save) override;

 private:
  // The trigger the controls describe, over what the trigger held (its end date and flags stay); false while
  // something is missing.
  bool Read(TASK_TRIGGER* trigger) const;
  // Shows the controls of the chosen kind only, and OK only when the choice is complete.
  void Arrange();

  ComPtr<ITaskTrigger> trigger_;
  TASK_TRIGGER shown_{};
  QString caption_;
};
