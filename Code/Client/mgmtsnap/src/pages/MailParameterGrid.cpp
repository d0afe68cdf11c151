#include "MailParameterGrid.h"

#include "SnapinStrings.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyledItemDelegate>

namespace {

constexpr int kNameColumn = 0, kValueColumn = 1;
constexpr int kPasswordRole = Qt::UserRole + 1;

QString Description(const std::u16string& name) {
  const unsigned id = MailParameters::DescriptionId(name);
  return id ? QString::fromUtf16(LoadSnapinString(id).GetString()) : QString();
}

// The value column: the password row shows one "*" per character and is edited in a password edit; the other
// rows take the editors of their values' types.
class ValueDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(kPasswordRole).toBool()) option->text = MailParameterGrid::ShownValue(index);
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!index.data(kPasswordRole).toBool()) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setReadOnly(!(index.flags() & Qt::ItemIsEditable) || !(index.flags() & Qt::ItemIsEnabled));
    return edit;
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!index.data(kPasswordRole).toBool() || !edit) return QStyledItemDelegate::setModelData(editor, model, index);
    if (edit->text() != index.data(Qt::EditRole).toString()) model->setData(index, edit->text(), Qt::EditRole);
  }
};

}  // namespace

MailParameterGrid::MailParameterGrid(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QString::fromUtf16(LoadSnapinString(544).GetString()),
                   QString::fromUtf16(LoadSnapinString(545).GetString())});
  setRootIsDecorated(false);
  setItemDelegateForColumn(kValueColumn, new ValueDelegate(this));
  setEditTriggers(QAbstractItemView::AllEditTriggers);
  QFont bold = header()->font();
  bold.setBold(true);
  header()->setFont(bold);
}

QString MailParameterGrid::ShownValue(const QModelIndex& index) {
  const QString value = index.data(Qt::EditRole).toString();
  return index.data(kPasswordRole).toBool() ? QString(value.size(), u'*') : value;
}

bool MailParameterGrid::IsPasswordRow(const QTreeWidgetItem* row) { return row->data(kValueColumn, kPasswordRole).toBool(); }

void MailParameterGrid::SetEntries(const std::vector<MailParameters::Entry>& entries) {
  clear();
  for (const MailParameters::Entry& entry : entries) {
    auto* row = new QTreeWidgetItem(this);
    const QString description = Description(entry.name);
    row->setText(kNameColumn, QString::fromStdU16String(entry.name));
    row->setData(kValueColumn, Qt::EditRole, entry.value);
    row->setData(kValueColumn, kPasswordRole,
                 QString::fromStdU16String(entry.name).compare(u"Password", Qt::CaseInsensitive) == 0);
    row->setToolTip(kNameColumn, description);
    row->setToolTip(kValueColumn, description);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
  }
}

std::vector<MailParameters::Entry> MailParameterGrid::Entries() const {
  std::vector<MailParameters::Entry> entries;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = topLevelItem(i);
    entries.push_back({row->text(kNameColumn).toStdU16String(), row->data(kValueColumn, Qt::EditRole)});
  }
  return entries;
}

QTreeWidgetItem* MailParameterGrid::Row(const QString& name) const {
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->text(kNameColumn).compare(name, Qt::CaseInsensitive) == 0) return topLevelItem(i);
  return nullptr;
}

void MailParameterGrid::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  KeepNameColumnWide();
}

void MailParameterGrid::KeepNameColumnWide() {
  const int half = viewport()->width() / 2;
  if (columnWidth(kNameColumn) < half - 8) setColumnWidth(kNameColumn, half);
}
