// Hands the drawing and measuring of a CcListBox's items to its DrawItem and MeasureItem, as the platform's
// owner drawing does: the whole item first, then the focus when the item has it.
#pragma once

#include <Ccl/CcListBox.h>

#include <QStyledItemDelegate>

class CcListBoxDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CcListBoxDelegate(CcListBox* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  CcListBox* list_;
};
