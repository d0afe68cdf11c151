// The wait cursor while a call reaches the managed computer (which can take a while); nothing without a Qt
// application.
#pragma once

#include <QApplication>
#include <QGuiApplication>

class WaitCursor {
 public:
  WaitCursor() {
    if (qApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (qApp) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
