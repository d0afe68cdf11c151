#include <Ccl/CcListCtrl.h>

#include <Ccl/CcSubEdit.h>

#include "CcListDelegate.h"
#include "CcListModel.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

namespace {

// The comparison of a header-click sort: the owner's function sees only rows that both carry data.
int HeaderCompare(LPARAM first, LPARAM second, LPARAM record) {
  const auto* sort = reinterpret_cast<const CcListSortInfo*>(record);
  if (!first || !second || !sort || !sort->compare) return 0;
  return sort->compare(first, second, record);
}

}  // namespace

CcListCtrl::CcListCtrl(QWidget* parent, DWORD options)
    : QTreeView(parent),
      options_(options),
      model_(new CcListModel(this)),
      delegate_(new CcListDelegate(this)),
      subEdit_(new CcSubEdit(viewport())) {
  subEdit_->hide();
  connect(subEdit_, &CcSubEdit::finished, this, &CcListCtrl::endLabelEdit);
  setUp();
}

CcListCtrl::~CcListCtrl() = default;

void CcListCtrl::setUp() {
  setModel(model_);
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  if (options_ & kBoldHeader) {
    QFont font = header()->font();
    if (font.weight() < QFont::Bold) font.setWeight(QFont::Bold);
    header()->setFont(font);
  }
  // Sort arrows follow the desktop's style: the header's own sort indicator.
  header()->setSectionsClickable(options_ & kSortByHeader);
  connect(header(), &QHeaderView::sectionClicked, this, &CcListCtrl::onColumnClick);
}

void CcListCtrl::SetCheckBoxes(bool on) { model_->setCheckBoxes(on); }

void CcListCtrl::SetEndEditHandler(std::function<BOOL(int, int, const QString&)> handler) {
  endEdit_ = std::move(handler);
}

int CcListCtrl::InsertColumn(int column, const QString& heading, int width) {
  const int at = model_->insertColumn(column, heading);
  setColumnWidth(at, width);
  return at;
}

int CcListCtrl::GetColumnCount() const { return model_->columnCount(); }

int CcListCtrl::InsertItem(int index, const QString& text, LPARAM data) {
  if (index < 0) return -1;
  return model_->insertRow(index, text, data);
}

bool CcListCtrl::validItem(int item) const { return item >= 0 && item < model_->rowCount(); }

bool CcListCtrl::SetItemText(int item, int subItem, const QString& text) {
  if (!validItem(item) || subItem < 0 || subItem >= GetColumnCount()) return false;
  model_->setText(item, subItem, text);
  return true;
}

QString CcListCtrl::GetItemText(int item, int subItem) const {
  if (!validItem(item) || subItem < 0) return {};
  const QStringList& texts = model_->row(item).texts;
  return subItem < texts.size() ? texts[subItem] : QString();
}

bool CcListCtrl::SetItemData(int item, LPARAM data) {
  if (!validItem(item)) return false;
  model_->row(item).data = data;
  return true;
}

LPARAM CcListCtrl::GetItemData(int item) const { return validItem(item) ? model_->row(item).data : 0; }

int CcListCtrl::GetItemCount() const { return model_->rowCount(); }

bool CcListCtrl::DeleteItem(int item) { return model_->removeRow(item); }

bool CcListCtrl::DeleteAllItems() {
  model_->clear();
  return true;
}

// Index -1 stands for every row, as the platform's state call has it.
bool CcListCtrl::SetItemState(int item, UINT state, UINT mask) {
  if (item != -1 && !validItem(item)) return false;
  const int first = item == -1 ? 0 : item;
  const int last = item == -1 ? GetItemCount() - 1 : item;
  if ((mask & LVIS_SELECTED) && last >= first) {
    const QItemSelection rows(model_->index(first, 0), model_->index(last, 0));
    selectionModel()->select(rows, (state & LVIS_SELECTED ? QItemSelectionModel::Select
                                                           : QItemSelectionModel::Deselect) |
                                       QItemSelectionModel::Rows);
  }
  if (mask & LVIS_FOCUSED) {
    const int current = currentIndex().row();
    if ((state & LVIS_FOCUSED) && item != -1)
      selectionModel()->setCurrentIndex(model_->index(item, 0), QItemSelectionModel::NoUpdate);
    else if (!(state & LVIS_FOCUSED) && current >= first && current <= last && currentIndex().isValid())
      selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  return true;
}

UINT CcListCtrl::GetItemState(int item, UINT mask) const {
  if (!validItem(item)) return 0;
  UINT state = 0;
  if (selectionModel()->isRowSelected(item, QModelIndex())) state |= LVIS_SELECTED;
  if (currentIndex().isValid() && currentIndex().row() == item) state |= LVIS_FOCUSED;
  return state & mask;
}

bool CcListCtrl::SetCheck(int item, bool checked) {
  if (!validItem(item)) return false;
  model_->setChecked(item, checked);
  return true;
}

bool CcListCtrl::GetCheck(int item) const { return validItem(item) && model_->row(item).checked; }

bool CcListCtrl::SortItems(CcListCompare compare, LPARAM sortInfo) {
  if (!compare) return false;
  model_->sortRows([compare, sortInfo](const CcListModel::Row& a, const CcListModel::Row& b) {
    return compare(a.data, b.data, sortInfo) < 0;
  });
  return true;
}

bool CcListCtrl::EnsureVisible(int item, bool partialOk) {
  if (!validItem(item)) return false;
  const QModelIndex index = model_->index(item, 0);
  if (partialOk && visualRect(index).intersects(viewport()->rect())) return true;
  scrollTo(index, QAbstractItemView::EnsureVisible);
  return true;
}

QRect CcListCtrl::GetSubItemRect(int item, int subItem) const {
  return validItem(item) ? visualRect(model_->index(item, subItem)) : QRect();
}

int CcListCtrl::FindItemByData(LPARAM data, int start) const {
  for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i)
    if (model_->row(i).data == data) return i;
  return -1;
}

int CcListCtrl::FindItemByText(const QString& text, bool partial, int start) const {
  for (int i = std::max(start + 1, 0); i < GetItemCount(); ++i) {
    const QString label = GetItemText(i, 0);
    if (partial ? label.startsWith(text, Qt::CaseInsensitive) : label.compare(text, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

void CcListCtrl::DeselectAll() {
  const QModelIndex current = currentIndex();
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  selectionModel()->clearSelection();
}

int CcListCtrl::GetSelectedItems(std::vector<int>* indices) const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (indices) {
    indices->clear();
    for (const QModelIndex& row : rows) indices->push_back(row.row());
    std::sort(indices->begin(), indices->end());
  }
  return static_cast<int>(rows.size());
}

int CcListCtrl::GetSelectedFocused() const {
  const QModelIndex current = currentIndex();
  return current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row() : -1;
}

bool CcListCtrl::SelectItem(int index, bool makeVisible) {
  const bool done = validItem(index) && SetItemState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  if (done && makeVisible) EnsureVisible(index, false);
  return done;
}

DWORD CcListCtrl::GetItemDrawInfo(CcItemDrawInfo&, DWORD) { return 0; }

void CcListCtrl::onColumnClick(int column) {
  if (!(options_ & kSortByHeader) || !sort_.compare) return;
  if (column == sort_.column) {
    sort_.descending = !sort_.descending;
  } else {
    sort_.column = column;
    sort_.descending = false;
  }
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  SortItems(&HeaderCompare, reinterpret_cast<LPARAM>(&sort_));
}

CcSubEdit* CcListCtrl::SubEdit() const { return subEdit_; }

// Begins an edit as the platform's begin-label-edit answer decides: a sub-item with the option and an edit
// column (the one under the mouse for a negative column), else the row's label with the option, else nothing.
QWidget* CcListCtrl::EditLabel(int item) {
  if (!validItem(item) || !(options_ & kSubItemEdit) || editColumn_ == 0) {
    editColumn_ = -1;
    return nullptr;
  }
  editedItem_ = item;
  if (editColumn_ < 0) {
    const QModelIndex under = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    if (under.isValid()) editColumn_ = under.column();
  }
  editingLabel_ = editColumn_ <= 0 || editColumn_ >= GetColumnCount();
  if (editingLabel_) editColumn_ = -1;
  const int column = editingLabel_ ? 0 : editColumn_;
  const QRect cell = visualRect(model_->index(item, column));
  subEdit_->setGeometry(cell);
  subEdit_->Pin(cell.left(), cell.width());
  subEdit_->setText(GetItemText(item, column));
  subEdit_->selectAll();
  subEdit_->show();
  subEdit_->setFocus(Qt::OtherFocusReason);
  return subEdit_;
}

// A label takes the new text only when the answerer agrees; a sub-item unless an answerer refuses. Either way
// the edit state is reset.
void CcListCtrl::endLabelEdit(bool accepted) {
  const QString text = subEdit_->text();
  const int item = editedItem_;
  const int column = editingLabel_ ? 0 : editColumn_;
  const bool label = editingLabel_;
  editedItem_ = -1;
  editColumn_ = -1;
  editingLabel_ = false;
  subEdit_->hide();
  if (!accepted || !validItem(item)) return;
  if (label) {
    if (endEdit_ && endEdit_(item, 0, text)) SetItemText(item, 0, text);
  } else if ((options_ & kSubItemEdit) && column > 0) {
    if (!endEdit_ || endEdit_(item, column, text)) {
      SetItemText(item, column, text);
      SelectItem(item, false);
    }
  }
  setFocus(Qt::OtherFocusReason);
}

void CcListCtrl::keyPressEvent(QKeyEvent* event) {
  if ((options_ & kReadOnlyChecks) && event->key() == Qt::Key_Space) {
    event->accept();
    return;
  }
  if ((options_ & kSubItemEdit) && event->key() == Qt::Key_F2 && currentIndex().isValid()) {
    EditLabel(currentIndex().row());
    return;
  }
  QTreeView::keyPressEvent(event);
}

void CcListCtrl::paintEvent(QPaintEvent* event) {
  delegate_->forgetRow();
  QTreeView::paintEvent(event);
}

void CcListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  const QModelIndex under = indexAt(event->position().toPoint());
  if ((options_ & kSubItemEdit) && under.isValid()) EditLabel(under.row());
}
