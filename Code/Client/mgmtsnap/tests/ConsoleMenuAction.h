// The action of a console context menu by its text, for tests that work the console as an administrator does.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

// Null when the menu has no action of that text.
inline QAction* ConsoleMenuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->findChildren<QAction*>())
    if (action->text() == text) return action;
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}
