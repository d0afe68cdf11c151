// "Select Group": picks groups of the user database. Create... makes a group (after asking) or finds one; Remove
// deletes the focused selected group after asking.
#pragma once

#include "SelectionDialog.h"

class CUMSelectGroupDlg : public SelectionDialog {
 public:
  CUMSelectGroupDlg(QWidget* parent, DWORD options, IICUserDB* database);

 protected:
  HRESULT Fill() override;
  void Create() override;
  void Remove() override;
};
