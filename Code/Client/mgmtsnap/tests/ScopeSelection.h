// Selecting a scope item by the path of names below the snap-in's root (the console's first scope item), each
// item expanded on the way so that its children are made: for the tests and the pictures program alike.
#pragma once

#include <Console/ConsoleWindow.h>

#include <QStringList>
#include <QTreeWidget>

// The item selected; null (nothing selected) when the root or a name is missing.
inline QTreeWidgetItem* SelectScopeBelowRoot(ConsoleWindow& console, const QStringList& path) {
  QTreeWidgetItem* item = console.scopeTree()->topLevelItemCount() ? console.scopeTree()->topLevelItem(0) : nullptr;
  if (!item) return nullptr;
  item->setExpanded(true);
  for (const QString& name : path) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < item->childCount() && !found; ++i)
      if (item->child(i)->text(0) == name) found = item->child(i);
    if (!found) return nullptr;
    found->setExpanded(true);
    item = found;
  }
  console.scopeTree()->setCurrentItem(item);
  return item;
}
