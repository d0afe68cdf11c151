#include "CcListModel.h"

#include <algorithm>
#include <numeric>

int CcListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CcListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headings_.size());
}

QVariant CcListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const Row& r = row(index.row());
  if (role == Qt::DisplayRole || role == Qt::EditRole)
    return index.column() < r.texts.size() ? r.texts[index.column()] : QString();
  if (role == Qt::CheckStateRole && checkBoxes_ && index.column() == 0)
    return r.checked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool CcListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  if (role == Qt::CheckStateRole && checkBoxes_ && index.column() == 0) {
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
  }
  if (role != Qt::EditRole) return false;
  setText(index.row(), index.column(), value.toString());
  return true;
}

Qt::ItemFlags CcListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (checkBoxes_ && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant CcListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headings_.size())
    return headings_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

int CcListModel::insertColumn(int column, const QString& heading) {
  const int at = std::clamp(column, 0, static_cast<int>(headings_.size()));
  beginInsertColumns(QModelIndex(), at, at);
  headings_.insert(at, heading);
  for (Row& r : rows_)
    if (at < r.texts.size()) r.texts.insert(at, QString());
  endInsertColumns();
  return at;
}

int CcListModel::insertRow(int at, const QString& text, LPARAM data) {
  at = std::clamp(at, 0, static_cast<int>(rows_.size()));
  beginInsertRows(QModelIndex(), at, at);
  rows_.insert(rows_.begin() + at, Row{QStringList{text}, data, false});
  endInsertRows();
  return at;
}

bool CcListModel::removeRow(int at) {
  if (at < 0 || at >= static_cast<int>(rows_.size())) return false;
  beginRemoveRows(QModelIndex(), at, at);
  rows_.erase(rows_.begin() + at);
  endRemoveRows();
  return true;
}

void CcListModel::clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void CcListModel::setText(int at, int column, const QString& text) {
  Row& r = row(at);
  while (r.texts.size() <= column) r.texts.append(QString());
  r.texts[column] = text;
  const QModelIndex cell = index(at, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void CcListModel::setChecked(int at, bool checked) {
  row(at).checked = checked;
  const QModelIndex cell = index(at, 0);
  emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void CcListModel::setCheckBoxes(bool on) {
  beginResetModel();
  checkBoxes_ = on;
  endResetModel();
}

void CcListModel::sortRows(const std::function<bool(const Row&, const Row&)>& less) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> order(rows_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(rows_[a], rows_[b]); });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  std::vector<int> newPlace(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(std::move(rows_[order[i]]));
    newPlace[order[i]] = static_cast<int>(i);
  }
  rows_ = std::move(sorted);
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& old : before) after.append(index(newPlace[old.row()], old.column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
