// The Test Filters dialog: Execute selects, in the filter list's result pane, the filters that a file name
// matches, that is the filters that keep a file of that name from being imported. It changes nothing else.
#pragma once

#include <Console/ConsoleHost.h>

#include <QDialog>

class CKSFSFilterList;
class QLineEdit;
class QPushButton;

class TestFiltersDialog : public QDialog {
 public:
  TestFiltersDialog(QWidget* parent, const CKSFSFilterList* list, IConsole* console);

  QLineEdit* nameEdit() const { return name_; }
  QPushButton* executeButton() const { return execute_; }

 private:
  void Execute();

  const CKSFSFilterList* list_;
  IConsole* console_;
  QLineEdit* name_;
  QPushButton* execute_;
};
