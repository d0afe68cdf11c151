#include "CcListBoxDelegate.h"

#include <QPainter>

void CcListBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CcDrawItem item;
  item.painter = painter;
  item.itemID = index.row();
  item.rcItem = option.rect;
  item.itemState = (option.state & QStyle::State_Selected ? ODS_SELECTED : 0) |
                   (list_->isEnabled() ? 0 : ODS_DISABLED) |
                   (option.state & QStyle::State_HasFocus ? ODS_FOCUS : 0);
  item.itemAction = ODA_DRAWENTIRE;
  painter->save();
  list_->DrawItem(item);
  painter->restore();
  if (item.itemState & ODS_FOCUS) {
    item.itemAction = ODA_FOCUS;
    painter->save();
    list_->DrawItem(item);
    painter->restore();
  }
}

QSize CcListBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CcMeasureItem item;
  item.itemID = index.row();
  item.itemWidth = option.rect.width();
  item.itemHeight = list_->fontMetrics().height() + 4;
  list_->MeasureItem(item);
  return {item.itemWidth, item.itemHeight};
}
