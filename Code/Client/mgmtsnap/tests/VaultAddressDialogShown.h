// What the vault address dialog showed when a page or wizard opened it: open() clicks whatever opens it; the dialog's
// fields are read and the dialog cancelled, so the caller's values stay as they were. Any other modal window is
// closed, so no test waits on one; an answer not used while open() ran is dropped.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

struct VaultAddressDialogShown {
  bool shown = false;
  std::u16string computer, dataStore, vault;

  static VaultAddressDialogShown WhenOpening(const std::function<void()>& open) {
    struct Answer {
      bool armed = true;
      VaultAddressDialogShown seen;
    };
    auto answer = std::make_shared<Answer>();
    QTimer::singleShot(0, [answer] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!answer->armed || !modal) return;
      const auto field = [modal](const char* name) {
        auto* edit = modal->findChild<QLineEdit*>(QLatin1String(name));
        return edit ? edit->text().toStdU16String() : std::u16string();
      };
      auto* dialog = qobject_cast<QDialog*>(modal);
      if (!dialog || !modal->findChild<QLineEdit*>(QStringLiteral("dataStore"))) {
        modal->close();
        return;
      }
      answer->seen = {true, field("computer"), field("dataStore"), field("vault")};
      dialog->reject();
    });
    open();
    answer->armed = false;
    return answer->seen;
  }
};
