// Driving the pickers' modal dialogs from a test without waiting: the action runs from the event loop of the dialog
// once it is the active modal window (a zero timer that looks again, a bounded number of times, until it is).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kstoolsui_test {

template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> action, int looks = 1000) {
  QTimer::singleShot(0, [action, looks] {
    if (auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget())) {
      action(dialog);
    } else if (looks > 0) {
      WhenShown<Dialog>(action, looks - 1);
    }
  });
}

// Finds the child of that type and object name; null when there is none.
template <typename Child>
Child* Part(QWidget* dialog, const char* name) {
  return dialog->findChild<Child*>(QLatin1String(name));
}

}  // namespace kstoolsui_test
