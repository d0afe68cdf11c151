#include "RecordList.h"

#include "NodeImages.h"

#include <QIcon>
#include <QListWidget>
#include <QPixmap>

namespace {

constexpr int kNameRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString()); }
CString ToCString(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

}  // namespace

RecordList::RecordList(QWidget* control) : list_(qobject_cast<QListWidget*>(control)) {
  if (!list_) return;
  list_->setSortingEnabled(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

int RecordList::Count() const { return list_ ? list_->count() : 0; }

KsListRecord RecordList::At(int row) const {
  KsListRecord record;
  QListWidgetItem* item = list_ ? list_->item(row) : nullptr;
  if (!item) return record;
  record.name = ToCString(item->data(kNameRole).toString());
  record.text = ToCString(item->text());
  record.id = item->data(kIdRole).toInt();
  record.image = item->data(kImageRole).toInt();
  return record;
}

int RecordList::Append(const KsListRecord& record) {
  if (!list_) return -1;
  auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(NodeImagePicture(record.image))), ToQString(record.text));
  item->setData(kNameRole, ToQString(record.name));
  item->setData(kIdRole, static_cast<int>(record.id));
  item->setData(kImageRole, record.image);
  list_->addItem(item);
  return list_->row(item);
}

int RecordList::Find(const CString& name) const {
  for (int row = 0; row < Count(); ++row)
    if (At(row).name.CompareNoCase(name.GetString()) == 0) return row;
  return -1;
}

void RecordList::Remove(int row) {
  if (list_) delete list_->takeItem(row);
}

std::vector<KsListRecord> RecordList::Selected() const {
  std::vector<KsListRecord> records;
  for (int row = 0; row < Count(); ++row)
    if (list_->item(row)->isSelected()) records.push_back(At(row));
  return records;
}

bool RecordList::HasSelection() const { return list_ && !list_->selectedItems().isEmpty(); }

void RecordList::Select(int row) {
  if (!list_ || !list_->item(row)) return;
  list_->item(row)->setSelected(true);
  list_->setCurrentRow(row, QItemSelectionModel::Current);
}

void RecordList::ClearSelection() {
  if (list_) list_->clearSelection();
}

void RecordList::SelectFirst() {
  if (Count() > 0) Select(0);
}

std::vector<KsListRecord> RecordList::All() const {
  std::vector<KsListRecord> records;
  for (int row = 0; row < Count(); ++row) records.push_back(At(row));
  return records;
}
