#include <Ccl/CcComboEdit.h>

#include <Ccl/CcComboBox.h>

#include <QKeyEvent>

void CcComboEdit::keyPressEvent(QKeyEvent* event) {
  if (combo_ && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    step(event->key() == Qt::Key_Up);
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// From the entry the text names exactly, to the one before or after it (nothing past either end); from a
// text that names none, to the first entry beginning with it, or the first entry.
void CcComboEdit::step(bool up) {
  update();
  const QString current = text();
  const int exact = combo_->FindStringExact(current);
  int target = -1;
  if (exact < 0) {
    target = combo_->FindString(current);
    if (target < 0) target = 0;
  } else {
    target = up ? exact - 1 : exact + 1;
  }
  if (combo_->SetCurSel(target)) setText(combo_->itemText(target));
}

void CcComboEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

void CcComboEdit::mousePressEvent(QMouseEvent* event) {
  update();
  QLineEdit::mousePressEvent(event);
}
