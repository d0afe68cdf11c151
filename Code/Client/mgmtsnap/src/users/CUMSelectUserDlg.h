// "Select Users": picks users of the user database, either from the user table of the user-management node or
// from the users a given user may take as subordinates. Create... makes a user (after asking) or finds one;
// Remove deletes the focused selected user after asking.
#pragma once

#include "SelectionDialog.h"

#include <Ccl/CcVariant.h>

class CUMSelectUserDlg : public SelectionDialog {
 public:
  // Lists the users that user may take as subordinates (with a user object given).
  static constexpr DWORD kOfferedByUser = 2;

  // users: the user table to list (may be null); user: for kOfferedByUser.
  CUMSelectUserDlg(QWidget* parent, DWORD options, IICUserDB* database, IICUser5* user, const CcVariant* users);

 protected:
  HRESULT Fill() override;
  void Create() override;
  void Remove() override;

 private:
  DWORD options_;
  ComPtr<IICUser5> user_;
  const CcVariant* users_;
};
