// The rows of a CcListCtrl: texts per column, the owner's item data and the check state. Kept in one vector so
// that filling and sorting large lists stays cheap; sorting moves whole rows and carries the view's selection
// and focus along.
#pragma once

#include <Base/Types.h>

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

class CcListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Row {
    QStringList texts;  // at most one per column; missing ones are empty
    LPARAM data = 0;
    bool checked = false;
  };

  explicit CcListModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int insertColumn(int column, const QString& heading);
  int insertRow(int at, const QString& text, LPARAM data);
  bool removeRow(int at);
  void clear();
  Row& row(int at) { return rows_[static_cast<size_t>(at)]; }
  const Row& row(int at) const { return rows_[static_cast<size_t>(at)]; }
  void setText(int at, int column, const QString& text);
  void setChecked(int at, bool checked);
  void setCheckBoxes(bool on);
  bool checkBoxes() const { return checkBoxes_; }
  // Stable sort by less(first row, second row).
  void sortRows(const std::function<bool(const Row&, const Row&)>& less);

 private:
  std::vector<Row> rows_;
  QStringList headings_;
  bool checkBoxes_ = false;
};
