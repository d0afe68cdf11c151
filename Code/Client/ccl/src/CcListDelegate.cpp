#include "CcListDelegate.h"

#include <Ccl/SysColor.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr UINT CDIS_SELECTED = 0x1;
constexpr UINT CDIS_FOCUS = 0x10;

QFont StyledFont(QFont font, DWORD style) {
  font.setWeight(style & 0x1 ? QFont::Bold : QFont::Normal);
  if (style & 0x2) font.setItalic(true);
  if (style & 0x4) font.setUnderline(true);
  if (style & 0x8) font.setStrikeOut(true);
  return font;
}

}  // namespace

CcListDelegate::Answer CcListDelegate::ask(const QStyleOptionViewItem& option, int row, int column, DWORD stage,
                                           const Answer* from) const {
  Answer answer;
  CcItemDrawInfo& info = answer.info;
  const bool selected = option.state & QStyle::State_Selected;
  info.state = (selected ? CDIS_SELECTED : 0) | (option.state & QStyle::State_HasFocus ? CDIS_FOCUS : 0);
  info.item = row;
  info.subItem = stage == CcListCtrl::kSubItemStage ? column : 0;
  info.textColor = from ? from->info.textColor
                        : CcColorRef(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  info.backColor = from ? from->info.backColor : CcColorRef(option.palette.color(QPalette::Base));
  answer.flags = list_->GetItemDrawInfo(info, stage);
  return answer;
}

const CcListDelegate::Answer& CcListDelegate::rowAnswer(const QStyleOptionViewItem& option, int row) const {
  if (cachedRow_ != row) {
    cached_ = ask(option, row, 0, CcListCtrl::kItemStage, nullptr);
    cachedRow_ = row;
  }
  return cached_;
}

void CcListDelegate::apply(QStyleOptionViewItem& option, const Answer& answer) {
  if (answer.flags & CcListCtrl::kUseTextColor) {
    option.palette.setColor(QPalette::Text, CcQColor(answer.info.textColor));
    option.palette.setColor(QPalette::WindowText, CcQColor(answer.info.textColor));
  }
  if (answer.flags & CcListCtrl::kUseBackColor) option.backgroundBrush = CcQColor(answer.info.backColor);
  if ((answer.flags & CcListCtrl::kUseFontStyle) && answer.info.fontStyle)
    option.font = StyledFont(option.font, answer.info.fontStyle);
}

void CcListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const Answer row = rowAnswer(opt, index.row());
  apply(opt, row);
  // A row whose answer brings a font asks again for each of its cells, unless it declined that.
  if ((row.flags & CcListCtrl::kUseFontStyle) && row.info.fontStyle && !(row.flags & CcListCtrl::kNoSubItemDraw))
    apply(opt, ask(opt, index.row(), index.column(), CcListCtrl::kSubItemStage, &row));
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

// Read-only check boxes: every click on a row's check box is swallowed, whichever button.
bool CcListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                     event->type() == QEvent::MouseButtonDblClick;
  if ((list_->Options() & CcListCtrl::kReadOnlyChecks) && mouse && index.column() == 0) {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    if (check.contains(static_cast<QMouseEvent*>(event)->position().toPoint())) return true;
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}
