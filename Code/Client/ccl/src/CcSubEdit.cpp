#include <Ccl/CcSubEdit.h>

#include <QKeyEvent>

CcSubEdit::CcSubEdit(QWidget* parent) : QLineEdit(parent) {}

void CcSubEdit::Pin(int left, int width) {
  left_ = left;
  width_ = width;
  done_ = false;
  keepPinned();
}

void CcSubEdit::keepPinned() {
  if (width_ < 0 || (x() == left_ && this->width() == width_)) return;
  setGeometry(left_, y(), width_, height());
}

void CcSubEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  keepPinned();
}

void CcSubEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  keepPinned();
}

void CcSubEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return finish(true);
  if (event->key() == Qt::Key_Escape) return finish(false);
  QLineEdit::keyPressEvent(event);
}

void CcSubEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  finish(true);
}

void CcSubEdit::finish(bool accepted) {
  if (done_) return;
  done_ = true;
  emit finished(accepted);
}
