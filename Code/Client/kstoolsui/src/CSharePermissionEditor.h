// The share permission editor: a dialog that lists the accounts a share's access list names and lets the
// administrator allow or deny each of the share rights to each account, add accounts by name (looked up on the
// share's server) and remove them. OK stores the new descriptor in the information object; an unchanged list
// stores nothing. The dialog's template is the tools library's.
#pragma once

#include <Ccl/CcDialog.h>

#include <Base/Types.h>

#include "CShareSecInfo.h"

#include <string>
#include <vector>

class CSharePermissionEditor : public CcDialog {
 public:
  // The template's id and control ids in the tools library's resources.
  static constexpr WORD kTemplateId = 600;
  static constexpr int kAccounts = 601;
  static constexpr int kAccountName = 602;
  static constexpr int kAdd = 603;
  static constexpr int kRemove = 604;
  static constexpr int kStatus = 605;
  static constexpr int kHeading = 606;
  static constexpr int kRightName = 611;  // plus the right's index, as the two below
  static constexpr int kAllow = 621;
  static constexpr int kDeny = 631;

  // info must outlive the dialog.
  CSharePermissionEditor(CShareSecInfo& info, QWidget* parent);

  // The permission editor of the tools library (KsSetShareSecurityEditor): edits *descriptor, or the default
  // rights of a new share when it is null; non-zero when OK stored new rights, which then replace *descriptor
  // (the old one freed). 0 without a Qt application, when no default can be made or on cancel.
  static BOOL Edit(HWND owner, LPCWSTR server, LPCWSTR shareName, void** descriptor);

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  bool UpdateData(bool save) override;

 private:
  // One account of the list and the rights allowed and denied to it (generic rights mapped).
  struct Entry {
    std::vector<BYTE> sid;
    std::u16string name;
    DWORD allow = 0;
    DWORD deny = 0;
  };

  void readEntries();
  std::u16string accountName(void* sid) const;
  void fillList(int select);
  int selected() const;
  void showRights();
  void setRight(size_t right, bool deny, bool checked);
  void addAccount();
  void removeAccount();
  void* makeDescriptor() const;

  CShareSecInfo& info_;
  std::u16string server_;
  std::vector<CShareAccessRight> rights_;
  ULONG defaultRight_ = 0;
  std::vector<Entry> entries_;
  std::vector<BYTE> owner_;
  std::vector<BYTE> group_;
  bool changed_ = false;
};
