// The toolbar's Office-like look on top of the application's style: the bar's gradient background, the hot,
// pressed and checked buttons' highlight, and the rebar's gripper.
#pragma once

#include <QProxyStyle>

class CcToolBar;

class CcToolBarStyle : public QProxyStyle {
 public:
  explicit CcToolBarStyle(CcToolBar* toolbar);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;

 private:
  CcToolBar* toolbar_;
};
