// One maintenance command's wizard as a table row: its caption, pictures, the fields it requires and its pages.
#pragma once

#include <Base/Types.h>

#include <vector>

struct MaintenanceWizardPageDef {
  WORD dialogId;
  UINT titleId;     // header title; 0: a welcome, completion or one-page form without header texts
  UINT subTitleId;
};

struct MaintenanceWizardDef {
  // Bits of the required-field mask.
  static constexpr DWORD kVault = 0x02;
  static constexpr DWORD kDetail1 = 0x04;
  static constexpr DWORD kJobName = 0x08;  // set while "Later" is chosen
  static constexpr DWORD kDetail3 = 0x10;
  static constexpr DWORD kDate = 0x20;
  static constexpr DWORD kCoupledPickers = 0x40;  // not a requirement: date and time show one moment, not later than now
  static constexpr DWORD kDayCount = 0x80;

  LONG command;
  UINT captionId;  // 0: none
  DWORD required;
  std::vector<MaintenanceWizardPageDef> pages;
  UINT captionTemplateId = 0;  // the template of the caption control; 0: the control's own text
};
