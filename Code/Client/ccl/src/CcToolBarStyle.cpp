#include "CcToolBarStyle.h"

#include <Ccl/BarDrawing.h>
#include <Ccl/CcToolBar.h>
#include <Ccl/CcVisualStyles.h>

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

CcToolBarStyle::CcToolBarStyle(CcToolBar* toolbar) : QProxyStyle(QApplication::style()->name()), toolbar_(toolbar) {}

void CcToolBarStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  if (element == CE_ToolBar && widget == toolbar_) {
    CcFillBarBackground(1, *painter, &option->rect, CcToolBar::BackgroundOrientation(toolbar_->BarStyle()));
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void CcToolBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  if (element == PE_IndicatorToolBarHandle && widget == toolbar_ && !toolbar_->isFloating()) {
    // The rebar's gripper: part 1 for a bar standing upright (docked left or right), 2 for a lying one.
    const DWORD bar = toolbar_->BarStyle();
    const int part = bar & (CcToolBar::CBRS_ALIGN_LEFT | CcToolBar::CBRS_ALIGN_RIGHT)   ? 1
                     : bar & (CcToolBar::CBRS_ALIGN_TOP | CcToolBar::CBRS_ALIGN_BOTTOM) ? 2
                                                                                          : 0;
    if (!part) return;
    CcVisualStyles styles;
    if (toolbar_->RebarTheme() &&
        styles.DrawThemeBackground(toolbar_->RebarTheme(), *painter, part, 0, option->rect) >= 0)
      return;
  }
  if (element == PE_PanelButtonTool && widget && widget->parent() == toolbar_) return;  // the highlight is ours
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// A button that is hot, pressed or checked (and enabled) stands on the look's highlight; its label and arrow are
// the style's.
void CcToolBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option);
  if (control != CC_ToolButton || !button || !widget || widget->parent() != toolbar_)
    return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const State state = button->state;
  const bool active = state & (State_MouseOver | State_Sunken | State_On);
  if (active && (state & State_Enabled)) {
    DWORD flags = 0;
    if (state & State_On) flags |= kCcBarChecked;
    if (state & (State_Sunken | State_MouseOver)) flags |= kCcBarHot;
    if (state & State_HasFocus) flags |= kCcBarFocus;
    CcFillBarBackground(5, *painter, &button->rect, flags);
  }
  QStyleOptionToolButton label = *button;
  const QRect arrow = subControlRect(CC_ToolButton, button, SC_ToolButtonMenu, widget);
  if (button->subControls & SC_ToolButtonMenu) label.rect = subControlRect(CC_ToolButton, button, SC_ToolButton, widget);
  label.state &= ~(State_Sunken | State_On | State_MouseOver);
  drawControl(CE_ToolButtonLabel, &label, painter, widget);
  if (button->subControls & SC_ToolButtonMenu) {
    QStyleOption indicator = *button;
    indicator.rect = arrow;
    QProxyStyle::drawPrimitive(PE_IndicatorArrowDown, &indicator, painter, widget);
  } else if (button->features & QStyleOptionToolButton::HasMenu) {
    QStyleOption indicator = *button;
    const int side = pixelMetric(PM_MenuButtonIndicator, button, widget);
    indicator.rect = QRect(button->rect.right() - side + 1, button->rect.bottom() - side + 1, side, side);
    QProxyStyle::drawPrimitive(PE_IndicatorArrowDown, &indicator, painter, widget);
  }
}
