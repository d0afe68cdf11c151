// "New Group": makes a group of the user database with its description and members, or edits an existing group
// (its name, description and members). Members of an existing group join and leave at once; a new group's are
// written when it is made. A write the database refuses is shown and the dialog stays open, so that the
// administrator can mend the entry; nothing is made twice.
#pragma once

#include "RecordList.h"

#include <Ccl/CcDialog.h>
#include <Ccl/CcVariant.h>
#include <Ccl/DialogMessages.h>

#include <memory>
#include <vector>

class CDlgNewGroup : public CcDialog {
 public:
  static constexpr int kName = 1093, kDescription = 1089, kMembers = 1094, kAdd = 1084, kRemove = 1085;

  // name: the group to edit; empty for a new group. users: the user table the member picker lists.
  CDlgNewGroup(QWidget* parent, IICUserDB* database, const CString& name, const CcVariant* users);

  INT_PTR Run();
  // After OK: the group's name and description as stored.
  const CString& name() const { return name_; }
  const CString& description() const { return description_; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  void OnOK() override;

 private:
  HRESULT ReadGroup();
  void AddMembers();
  void RemoveMembers();
  // Makes the group when there is none yet, then stores the name, description and pending members.
  HRESULT Store(const CString& name, const CString& description);
  void UpdateButtons();
  CString ItemText(int id) const;

  ComPtr<IICUserDB> database_;
  ComPtr<IICGroup3> group_;
  const CcVariant* users_;
  CString name_;
  CString description_;
  std::unique_ptr<RecordList> members_;
  // Members listed for a group not made yet, in the order they were added.
  std::vector<CString> pending_;
};
