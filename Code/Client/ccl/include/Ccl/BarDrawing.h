// The drawing the library's bars, menus and toolbars share: gradients, the cached colour sets of the process's
// look (the visual-style flags of CcGetVisualStyleFlags), the bar-background painter of six kinds, the embossed
// drawing of a disabled image and the copy that leaves one colour out. Colours are COLORREF values; drawing goes
// to a QPainter. User-interface thread only.
#pragma once

#include <Ccl/Color.h>

#include <Base/Export.h>
#include <Base/Types.h>

class QColor;
class QImage;
class QPainter;
class QWidget;
class QPixmap;
class QRect;

// Flags of the colour sets and the painter.
constexpr DWORD kCcBarVertical = 0x1;      // the gradient runs top to bottom
constexpr DWORD kCcBarSwapped = 0x2;       // dark first, light second
constexpr DWORD kCcBarHot = 0x4;           // pressed, selected or hot
constexpr DWORD kCcBarChecked = 0x8;
constexpr DWORD kCcBarFocus = 0x10;
constexpr DWORD kCcBarFrameOnly = 0x20;
constexpr DWORD kCcBarRecompute = 0x20000000;

CV_BEGIN_EXPORTS

void CcFillSolid(QPainter& painter, const QRect& rect, COLORREF color);
void CcFillSolidXY(QPainter& painter, int x, int y, int width, int height, COLORREF color);
// Paints the parent's background behind rect of child (child coordinates; null: the whole child) into painter,
// as if the child were transparent there. Nothing without a parent.
void CcDrawParentBackground(QWidget* child, QPainter& painter, const QRect* rect);
void CcGradientFill(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, DWORD flags);
// 1 when the colours were computed, 0 when the cache served them.
int CcGetBarColors(DWORD flags, COLORREF* first, COLORREF* second);
int CcGetHotColors(DWORD flags, COLORREF* first, COLORREF* second);
COLORREF CcGetHighlightColor(DWORD flags);
void CcResetColorCache();
// Kind 0 menu-bar background, 1 bar, 2 dark bar, 3 button, 4 highlight of a selected item, 5 highlight of a hot,
// checked or focused item. A null rectangle is the painter's whole device.
void CcFillBarBackground(int kind, QPainter& painter, const QRect* rect, DWORD flags);
// The image's dark pixels embossed: in the button highlight one pixel down and right, in the shadow over it.
void CcDrawDisabledBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& image,
                          const QColor* background);
// The source rectangle stretched to the destination without the pixels of the transparent colour.
void CcTransparentBlt(QPainter& painter, const QRect& destination, const QImage& source, const QRect& sourceRect,
                      COLORREF transparent);

CV_END_EXPORTS
