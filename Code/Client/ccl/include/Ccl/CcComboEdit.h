// The edit part of a CcComboBox bound with CcComboBox::BindEdit: the up and down arrows step through the list
// from the entry the text names (or the first entry beginning with it), keeping the text in step.
#pragma once

#include <Base/Export.h>

#include <QLineEdit>

class CcComboBox;

class CV_EXPORT CcComboEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CcComboEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

  CcComboBox* ComboBox() const { return combo_; }
  void SetComboBox(CcComboBox* combo) { combo_ = combo; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void step(bool up);

  CcComboBox* combo_ = nullptr;
};
