// A list control of the user-management dialogs and pages whose entries are users or groups: each entry shows its
// record's text and picture and keeps the record itself, so the list alone owns what it shows. The list is
// sorted by text, shows its selection and lets several entries be selected, as the templates make it.
#pragma once

#include "UserObjects.h"

#include <vector>

class QListWidget;
class QWidget;

class RecordList {
 public:
  // control: the dialog's list box (null when the template has none; every operation then does nothing).
  explicit RecordList(QWidget* control);

  QListWidget* control() const { return list_; }
  int Count() const;
  KsListRecord At(int row) const;
  // Adds the record; the row it landed at.
  int Append(const KsListRecord& record);
  // The row of the record of that name (case ignored), -1 when none.
  int Find(const CString& name) const;
  void Remove(int row);
  std::vector<KsListRecord> Selected() const;
  bool HasSelection() const;
  void Select(int row);
  void ClearSelection();
  void SelectFirst();
  // Every record, in list order.
  std::vector<KsListRecord> All() const;

 private:
  QListWidget* list_;
};
