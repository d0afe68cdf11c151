// The fields of a filter form: Mask and Description, and a Test group in which a file name is tried against the
// mask (Execute shows the result and, where the form has the filter list, selects the filters the name matches).
#pragma once

#include <Base/CString.h>

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

class FilterFields : public QWidget {
 public:
  explicit FilterFields(QWidget* parent = nullptr);

  CString mask() const;
  CString description() const;
  CString name() const;
  void Show(const CString& mask, const CString& description);
  QLineEdit* maskEdit() const { return mask_; }
  QPushButton* executeButton() const { return execute_; }
  QLineEdit* resultEdit() const { return result_; }
  QLineEdit* nameEdit() const { return name_; }
  QLineEdit* descriptionEdit() const { return description_; }

  // Called with the name when Execute was pressed (after the result was shown).
  void SetSelectMatching(std::function<void(const CString& name)> select) { select_ = std::move(select); }
  // Called when Mask or Description was edited.
  void SetEdited(std::function<void()> edited) { edited_ = std::move(edited); }

 private:
  void UpdateExecute();
  void Execute();

  QLineEdit* mask_;
  QLineEdit* description_;
  QLineEdit* name_;
  QPushButton* execute_;
  QLineEdit* result_;
  std::function<void(const CString& name)> select_;
  std::function<void()> edited_;
};

// The text of an edit as a CString.
CString EditText(const QLineEdit* edit);
