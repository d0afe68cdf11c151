// The vault address dialog: edits the computer, the data store and the vault of a vault address (a vault named
// after its data store follows the data store when that is changed), and, when asked, one object of the vault (its
// ID) and the moment (a date, or the latest state). OK needs a data store, and an object ID in the braced form when
// one is entered. On OK the address takes the values shown; the path of a chosen object is looked up in the vault
// (empty when the vault cannot be reached or has no such object).
#pragma once

#include "KsVaultAddress.h"

#include <QDialog>

class QCheckBox;
class QDateTimeEdit;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

class KsVaultAddressDialog : public QDialog {
 public:
  explicit KsVaultAddressDialog(QWidget* owner);

  void SetTitle(const QString& title) { setWindowTitle(title); }
  // The address shown and, after OK, changed; the caller's, which must outlive the dialog's showing.
  void SetAddress(KsVaultAddress* address) { address_ = address; }
  void SetObjectSelection(bool on) { objectSelection_ = on; }
  void SetDateSelection(bool on) { dateSelection_ = on; }
  // Shows the dialog modally; true when the administrator confirmed. False without an address.
  bool Show();

  void accept() override;

 private:
  void Load();
  void Store();
  void Check();

  KsVaultAddress* address_ = nullptr;
  bool objectSelection_ = false;
  bool dateSelection_ = false;
  QLineEdit* computer_;
  QLineEdit* dataStore_;
  QLineEdit* vault_;
  QLabel* objectLabel_;
  QLineEdit* object_;
  QCheckBox* latest_;
  QDateTimeEdit* date_;
  QDialogButtonBox* buttons_;
  QString shownDataStore_;
};
