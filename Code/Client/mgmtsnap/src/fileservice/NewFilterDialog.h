// The New Filter dialog: makes any number of import filters, one per Create; each one made reloads the filter list
// so that it shows at once. Close ends it.
#pragma once

#include "FilterForm.h"

#include <Console/ConsoleHost.h>

#include <QDialog>

class CKSFSFilterList;
class FilterFields;
class QPushButton;

class NewFilterDialog : public QDialog {
 public:
  // list and console (either may be null): the filter list, shown in the console's result pane.
  NewFilterDialog(QWidget* parent, const CString& computer, CKSFSFilterList* list, IConsole* console);

  FilterFields* fields() const { return fields_; }
  QPushButton* createButton() const { return create_; }
  // Stores the typed filter; on success the fields are emptied for the next one. The result of the store.
  HRESULT Create();

 private:
  FilterForm form_;
  CKSFSFilterList* list_;
  IConsole* console_;
  FilterFields* fields_;
  QPushButton* create_;
};
