#include "CcSizeGrip.h"

#include <Ccl/CcControlLayout.h>

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

CcSizeGrip::CcSizeGrip(CcControlLayout* layout, QWidget* host) : QWidget(host), layout_(layout) {
  setCursor(Qt::SizeFDiagCursor);
  setAttribute(Qt::WA_NoSystemBackground);
}

// The layout draws in the host's coordinates.
void CcSizeGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.translate(-pos());
  layout_->DrawSizeGrip(painter);
}

void CcSizeGrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  QWidget* window = this->window();
  // The window system sizes the window when it can; otherwise the grip follows the mouse itself.
  if (window->windowHandle() && window->windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge)) return;
  dragging_ = true;
  start_ = event->globalPosition().toPoint();
  startSize_ = window->size();
}

void CcSizeGrip::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QWidget::mouseMoveEvent(event);
  const QPoint delta = event->globalPosition().toPoint() - start_;
  window()->resize(startSize_ + QSize(delta.x(), delta.y()));
}

void CcSizeGrip::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}
