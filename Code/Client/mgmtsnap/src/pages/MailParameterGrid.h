// The two-column property grid of the mail server parameters: one row per parameter with its name and typed value
// (texts, integers, booleans), the parameter's description as the tool tip of both, and the password row that
// never shows its characters, neither in the grid nor while it is edited. The name column keeps at least half
// the grid's width.
#pragma once

#include "MailParameters.h"

#include <QTreeWidget>

#include <vector>

class MailParameterGrid : public QTreeWidget {
 public:
  explicit MailParameterGrid(QWidget* parent = nullptr);

  // Shows the entries, one row each in their order.
  void SetEntries(const std::vector<MailParameters::Entry>& entries);
  // The rows' names and values in their order.
  std::vector<MailParameters::Entry> Entries() const;
  // The row of a name (the first one, any case); null when there is none.
  QTreeWidgetItem* Row(const QString& name) const;
  // Whether a row is the password row.
  static bool IsPasswordRow(const QTreeWidgetItem* row);
  // The text a value cell shows: one "*" per character in the password row.
  static QString ShownValue(const QModelIndex& index);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void KeepNameColumnWide();
};
