// The size grip of a resizable host: drawn by the host's layout in the lower-right corner, and dragging it sizes
// the host's window as the frame's lower-right corner would.
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

class CcControlLayout;

class CcSizeGrip : public QWidget {
 public:
  CcSizeGrip(CcControlLayout* layout, QWidget* host);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CcControlLayout* layout_;
  bool dragging_ = false;
  QPoint start_;
  QSize startSize_;
};
