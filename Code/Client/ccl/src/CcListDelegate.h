// Draws the cells of a CcListCtrl with the colours and font styles its GetItemDrawInfo answers: asked once per
// row, and once per cell of a row whose answer brings a font unless it declines the cell notifications. Also
// keeps read-only check boxes from being toggled by the mouse.
#pragma once

#include <Ccl/CcListCtrl.h>

#include <QStyledItemDelegate>

class CcListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CcListDelegate(CcListCtrl* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Forgets the row answer kept for the cells of one row; called when a new painting begins.
  void forgetRow() const { cachedRow_ = -1; }

 protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

 private:
  struct Answer {
    CcItemDrawInfo info;
    DWORD flags = 0;
  };

  Answer ask(const QStyleOptionViewItem& option, int row, int column, DWORD stage, const Answer* from) const;
  const Answer& rowAnswer(const QStyleOptionViewItem& option, int row) const;
  static void apply(QStyleOptionViewItem& option, const Answer& answer);

  CcListCtrl* list_;
  mutable int cachedRow_ = -1;
  mutable Answer cached_;
};
