// The style of bitmap menus: it measures and draws the items the menu draws itself through the menu, and leaves
// everything else to the application's style.
#pragma once

#include <QProxyStyle>

class CcBitmapMenuStyle : public QProxyStyle {
 public:
  CcBitmapMenuStyle();

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};
