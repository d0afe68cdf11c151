#include <Ccl/SysColor.h>

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace {

QPalette::ColorRole RoleOf(int index, bool& known) {
  known = true;
  switch (index) {
    case COLOR_ACTIVECAPTION: case COLOR_HIGHLIGHT: case COLOR_MENUHILIGHT: return QPalette::Highlight;
    case COLOR_MENU: return QPalette::Window;
    case COLOR_MENUTEXT: return QPalette::WindowText;
    case COLOR_GRADIENTINACTIVECAPTION: return QPalette::AlternateBase;
    case COLOR_WINDOW: return QPalette::Base;
    case COLOR_WINDOWTEXT: return QPalette::Text;
    case COLOR_HIGHLIGHTTEXT: return QPalette::HighlightedText;
    case COLOR_BTNFACE: return QPalette::Button;
    case COLOR_BTNSHADOW: return QPalette::Mid;
    case COLOR_BTNTEXT: return QPalette::ButtonText;
    case COLOR_BTNHIGHLIGHT: return QPalette::Light;
    case COLOR_3DDKSHADOW: return QPalette::Shadow;
    case COLOR_3DLIGHT: return QPalette::Midlight;
    case COLOR_GRAYTEXT: return QPalette::Text;
    default: known = false; return QPalette::Text;
  }
}

}  // namespace

COLORREF GetSysColor(int index) {
  bool known = false;
  const QPalette::ColorRole role = RoleOf(index, known);
  if (!known) return 0;
  const QPalette palette = QApplication::palette();
  // Grey text is the disabled group's text colour; the others are the active group's.
  const QColor color = palette.color(index == COLOR_GRAYTEXT ? QPalette::Disabled : QPalette::Active, role);
  return CcColorRef(color);
}

QColor CcQColor(COLORREF color) { return QColor(GetRValue(color), GetGValue(color), GetBValue(color)); }

COLORREF CcColorRef(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()), static_cast<BYTE>(color.blue()));
}
