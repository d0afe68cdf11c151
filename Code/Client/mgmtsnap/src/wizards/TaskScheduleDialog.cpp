#include "TaskScheduleDialog.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"

#include <Ccl/DialogApi.h>
#include <Ccl/ErrorText.h>

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>

namespace {

constexpr UINT kIdsKinds = 23220, kIdsDays = 23224, kIdsWeeks = 23225;
// The kinds of the combo box in its order.
constexpr TASK_TRIGGER_TYPE kKinds[] = {TASK_TIME_TRIGGER_ONCE, TASK_TIME_TRIGGER_DAILY, TASK_TIME_TRIGGER_WEEKLY,
                                        TASK_TIME_TRIGGER_MONTHLYDATE};
// The week days of the check boxes, Monday first.
constexpr WORD kWeekDays[] = {TASK_MONDAY, TASK_TUESDAY, TASK_WEDNESDAY, TASK_THURSDAY,
                              TASK_FRIDAY, TASK_SATURDAY, TASK_SUNDAY};
constexpr WORD kEveryMonth = 0xFFF;
constexpr UINT kMostInterval = 999;

}  // namespace

TaskScheduleDialog::TaskScheduleDialog(QWidget* parent, const QString& caption, ITaskTrigger* trigger)
    : CcDialog(LoadSnapinDialog(kTemplateId), parent), trigger_(trigger), caption_(caption) {
  SetTemplateId(kTemplateId);
  shown_.cbTriggerSize = sizeof shown_;
  if (trigger_) trigger_->GetTrigger(&shown_);
}

BOOL TaskScheduleDialog::OnInitDialog() {
  if (!caption_.isEmpty()) setWindowTitle(caption_);
  auto* kinds = qobject_cast<QComboBox*>(item(kKind));
  for (UINT i = 0; kinds && i < std::size(kKinds); ++i)
    kinds->addItem(QString::fromUtf16(LoadSnapinString(kIdsKinds + i).GetString()));
  int kind = 0;
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i] == shown_.TriggerType) kind = static_cast<int>(i);
  if (kinds) kinds->setCurrentIndex(kind);
  auto* time = new QTimeEdit(QTime(shown_.wStartHour, shown_.wStartMinute));
  time->setDisplayFormat(QStringLiteral("HH:mm"));
  subclassItem(kTime, time);
  auto* date = new QDateEdit(QDate(shown_.wBeginYear, shown_.wBeginMonth, shown_.wBeginDay));
  date->setCalendarPopup(true);
  subclassItem(kDate, date);
  WORD interval = 1;
  if (shown_.TriggerType == TASK_TIME_TRIGGER_DAILY) interval = shown_.Type.Daily.DaysInterval;
  if (shown_.TriggerType == TASK_TIME_TRIGGER_WEEKLY) interval = shown_.Type.Weekly.WeeksInterval;
  SetDlgItemInt(handle(), kEvery, interval ? interval : 1, FALSE);
  const WORD days = shown_.TriggerType == TASK_TIME_TRIGGER_WEEKLY ? shown_.Type.Weekly.rgfDaysOfTheWeek : 0;
  for (int id = kFirstDay; id <= kLastDay; ++id)
    CheckDlgButton(handle(), id, (days & kWeekDays[id - kFirstDay]) ? BST_CHECKED : BST_UNCHECKED);
  UINT dayOfMonth = shown_.wBeginDay ? shown_.wBeginDay : 1;
  if (shown_.TriggerType == TASK_TIME_TRIGGER_MONTHLYDATE) {
    for (UINT day = 0; day < 31; ++day)
      if (shown_.Type.MonthlyDate.rgfDays & (1u << day)) {
        dayOfMonth = day + 1;
        break;
      }
  }
  SetDlgItemInt(handle(), kDayOfMonth, dayOfMonth, FALSE);
  Arrange();
  return TRUE;
}

BOOL TaskScheduleDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id != IDOK && id != IDCANCEL && (code == CBN_SELCHANGE || code == EN_CHANGE || code == BN_CLICKED)) {
    Arrange();
    return TRUE;
  }
  return CcDialog::OnCommand(id, code, control);
}

bool TaskScheduleDialog::Read(TASK_TRIGGER* trigger) const {
  *trigger = shown_;
  auto* kinds = qobject_cast<QComboBox*>(item(kKind));
  auto* time = qobject_cast<QTimeEdit*>(item(kTime));
  auto* date = qobject_cast<QDateEdit*>(item(kDate));
  if (!kinds || !time || !date || kinds->currentIndex() < 0) return false;
  trigger->TriggerType = kKinds[kinds->currentIndex()];
  trigger->wStartHour = static_cast<WORD>(time->time().hour());
  trigger->wStartMinute = static_cast<WORD>(time->time().minute());
  trigger->wBeginYear = static_cast<WORD>(date->date().year());
  trigger->wBeginMonth = static_cast<WORD>(date->date().month());
  trigger->wBeginDay = static_cast<WORD>(date->date().day());
  trigger->Type = TRIGGER_TYPE_UNION{};
  BOOL read = FALSE;
  const UINT every = GetDlgItemInt(handle(), kEvery, &read, FALSE);
  const bool everyValid = read && every >= 1 && every <= kMostInterval;
  switch (trigger->TriggerType) {
    case TASK_TIME_TRIGGER_DAILY:
      trigger->Type.Daily.DaysInterval = static_cast<WORD>(every);
      return everyValid;
    case TASK_TIME_TRIGGER_WEEKLY: {
      WORD days = 0;
      for (int id = kFirstDay; id <= kLastDay; ++id)
        if (IsDlgButtonChecked(handle(), id) == BST_CHECKED) days |= kWeekDays[id - kFirstDay];
      trigger->Type.Weekly.WeeksInterval = static_cast<WORD>(every);
      trigger->Type.Weekly.rgfDaysOfTheWeek = days;
      return everyValid && days != 0;
    }
    case TASK_TIME_TRIGGER_MONTHLYDATE: {
      const UINT day = GetDlgItemInt(handle(), kDayOfMonth, &read, FALSE);
      if (!read || day < 1 || day > 31) return false;
      trigger->Type.MonthlyDate.rgfDays = 1u << (day - 1);
      trigger->Type.MonthlyDate.rgfMonths = kEveryMonth;
      return true;
    }
    default:
      return true;
  }
}

void TaskScheduleDialog::Arrange() {
  auto* kinds = qobject_cast<QComboBox*>(item(kKind));
  const TASK_TRIGGER_TYPE kind = kinds && kinds->currentIndex() >= 0 ? kKinds[kinds->currentIndex()] : TASK_TIME_TRIGGER_ONCE;
  const bool every = kind == TASK_TIME_TRIGGER_DAILY || kind == TASK_TIME_TRIGGER_WEEKLY;
  for (int id : {kEvery, kEveryUnit, kEveryLabel}) ShowWindow(GetDlgItem(handle(), id), every ? SW_SHOW : SW_HIDE);
  SetDlgItemTextW(handle(), kEveryUnit, LoadSnapinString(kind == TASK_TIME_TRIGGER_WEEKLY ? kIdsWeeks : kIdsDays).GetString());
  for (int id = kFirstDay; id <= kLastDay; ++id)
    ShowWindow(GetDlgItem(handle(), id), kind == TASK_TIME_TRIGGER_WEEKLY ? SW_SHOW : SW_HIDE);
  for (int id : {kDayOfMonth, kDayOfMonthLabel})
    ShowWindow(GetDlgItem(handle(), id), kind == TASK_TIME_TRIGGER_MONTHLYDATE ? SW_SHOW : SW_HIDE);
  TASK_TRIGGER trigger{};
  EnableWindow(GetDlgItem(handle(), IDOK), Read(&trigger));
}

bool TaskScheduleDialog::UpdateData(bool save) {
  if (!save) return true;
  TASK_TRIGGER trigger{};
  if (!Read(&trigger) || !trigger_) return false;
  const HRESULT hr = trigger_->SetTrigger(&trigger);
  if (SUCCEEDED(hr)) return true;
  SnapinMessageBox::Show(this, CcFormatErrorMessage(static_cast<DWORD>(hr), CC_ERROR_UNKNOWN_TEXT), kMbOk | kMbIconError);
  return false;
}
