// The General page of a user: the user's name, its descriptive texts (full name, description, initials, title,
// organizational unit), its manager, and the Active and Locked switches. Only what the administrator changed is
// written; merely showing the page writes nothing.
#pragma once

#include "CUserPP_Base.h"

class CUserPP_General : public CUserPP_Base {
 public:
  static constexpr int kNameLabel = 1100, kSeparator = 1096, kFullName = 1083, kDescription = 1089,
                       kInitials = 1084, kTitle = 1086, kUnit = 1087, kManager = 1098, kActive = 1101,
                       kLocked = 1102;

  explicit CUserPP_General(const UserPageContext& context);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override;

 protected:
  // The user's name again each time the page comes to the front, so that a rename on the To-Do List page shows.
  BOOL OnSetActive() override;

 private:
  struct Values {
    CString fullName;
    CString description;
    CString initials;
    CString title;
    CString unit;
    LONG manager = -1;
    bool active = false;
    bool locked = false;
  };
  Values Shown() const;
  // Writes the fields of the user record that differ from the stored ones and commits them; the control of the
  // refused field (the full name's when the commit is refused), 0 when all were stored.
  int WriteRecord(const Values& shown, HRESULT* result);

  Values stored_;
  // The manager entry chosen when the page was filled: a manager the user table does not list is kept as long as
  // the administrator does not choose another entry.
  LONG managerShown_ = -1;
};
