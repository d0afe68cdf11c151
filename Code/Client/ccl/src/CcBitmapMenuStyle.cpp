#include "CcBitmapMenuStyle.h"

#include <Ccl/CcBitmapMenu.h>

#include <QApplication>

#include <algorithm>
#include <QPainter>
#include <QStyleOption>

namespace {

// The menu and its record when the item the style is asked about is one the menu draws.
CcBitmapMenuData* OwnerDrawn(const QWidget* widget, CcBitmapMenu** menu) {
  auto* bitmapMenu = const_cast<CcBitmapMenu*>(qobject_cast<const CcBitmapMenu*>(widget));
  if (!bitmapMenu || !bitmapMenu->CurrentAction()) return nullptr;
  const int position = static_cast<int>(bitmapMenu->actions().indexOf(const_cast<QAction*>(bitmapMenu->CurrentAction())));
  if (position < 0 || !bitmapMenu->IsOwnerDrawn(position)) return nullptr;
  *menu = bitmapMenu;
  return bitmapMenu->ItemAt(position);
}

}  // namespace

CcBitmapMenuStyle::CcBitmapMenuStyle() : QProxyStyle(QApplication::style()->name()) {}

QSize CcBitmapMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                          const QWidget* widget) const {
  CcBitmapMenu* menu = nullptr;
  if (type == CT_MenuItem)
    if (CcBitmapMenuData* item = OwnerDrawn(widget, &menu)) {
      // Qt leaves out an item of no width; a separator's width is the menu's anyway.
      const QSize measured = menu->MeasureItem(*item);
      return QSize(std::max(measured.width(), 1), measured.height());
    }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void CcBitmapMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
  CcBitmapMenu* menu = nullptr;
  if (element == CE_MenuItem)
    if (CcBitmapMenuData* item = OwnerDrawn(widget, &menu)) {
      const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      UINT state = 0;
      if (option->state & State_Selected) state |= ODS_SELECTED;
      if (!(option->state & State_Enabled)) state |= (item->flags & MF_DISABLED) && !(item->flags & MF_GRAYED) ? ODS_DISABLED : ODS_GRAYED;
      if (menuItem && menuItem->checked) state |= ODS_CHECKED;
      painter->save();
      menu->DrawItem(*painter, option->rect, state, *item);
      painter->restore();
      if (item->flags & MF_POPUP) {
        // The platform draws a popup item's arrow itself after the menu has drawn the item.
        QStyleOption arrow = *option;
        const int side = pixelMetric(PM_MenuButtonIndicator, option, widget);
        arrow.rect = QRect(option->rect.right() - side - 2, option->rect.top(), side, option->rect.height());
        arrow.palette.setColor(QPalette::ButtonText, painter->pen().color());
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
      }
      return;
    }
  QProxyStyle::drawControl(element, option, painter, widget);
}
