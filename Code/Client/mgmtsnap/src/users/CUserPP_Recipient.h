// The Recipient Data page of a user: the user's address, who added and last changed the user and when, whether
// the user is external and its external key. Only what the administrator changed is written; a save stamps the
// time of the change (and the time the user was added, when it was never set). Merely showing the page writes
// nothing.
#pragma once

#include "CUserPP_Base.h"

class CUserPP_Recipient : public CUserPP_Base {
 public:
  static constexpr int kAddress = 1109, kDateAdded = 1110, kDateModified = 1112, kAddedBy = 1114,
                       kModifiedBy = 1115, kExternal = 1107, kExternalKey = 1108;

  explicit CUserPP_Recipient(const UserPageContext& context);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  int SaveChanges(bool save) override;

 private:
  struct Values {
    CString address;
    LONG addedBy = -1;
    LONG modifiedBy = -1;
    bool external = false;
    CString externalKey;
  };
  Values Shown() const;
  // Writes the fields that differ from the stored values; the control of the first refused one, 0 when none.
  int Write(const Values& shown, HRESULT* result);
  void ShowDates();

  Values stored_;
  // The entries chosen when the page was filled: an id the user table does not list is kept as long as the
  // administrator does not choose another entry.
  LONG addedByShown_ = -1;
  LONG modifiedByShown_ = -1;
  DATE dateAdded_ = 0;
  DATE dateModified_ = 0;
};
