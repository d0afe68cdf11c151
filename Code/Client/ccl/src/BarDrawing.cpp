#include <Ccl/BarDrawing.h>

#include <Ccl/ColorSets.h>
#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>

namespace {

constexpr COLORREF kUnset = 0xFFFFFFFF;
constexpr double kLumaStep = 0.15;

// Bar light, bar dark, hot light, hot dark, highlight; filled on first use.
std::array<COLORREF, 5>& Cache() {
  static std::array<COLORREF, 5> cells{kUnset, kUnset, kUnset, kUnset, kUnset};
  return cells;
}

CcColorScheme CurrentScheme() {
  return {CcGetVisualStyleFlags(3),          GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
          GetSysColor(COLOR_BTNFACE),         GetSysColor(COLOR_GRADIENTINACTIVECAPTION),
          GetSysColor(COLOR_MENUHILIGHT),     GetSysColor(COLOR_HIGHLIGHT)};
}

void Pair(DWORD flags, COLORREF light, COLORREF dark, COLORREF* first, COLORREF* second) {
  const bool swapped = flags & kCcBarSwapped;
  if (first) *first = swapped ? dark : light;
  if (second) *second = swapped ? light : dark;
}

void BarGradient(QPainter& painter, const QRect& rect, DWORD flags) {
  COLORREF first = 0, second = 0;
  CcGetBarColors(flags, &first, &second);
  CcGradientFill(painter, rect, first, second, flags);
}

void Frame(QPainter& painter, const QRect& rect) {
  painter.save();
  painter.setPen(CcQColor(GetSysColor(COLOR_ACTIVECAPTION)));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

bool Dark(QRgb pixel) { return qAlpha(pixel) >= 128 && qGray(pixel) < 128; }

}  // namespace

void CcFillSolid(QPainter& painter, const QRect& rect, COLORREF color) { painter.fillRect(rect, CcQColor(color)); }

void CcGradientFill(QPainter& painter, const QRect& rect, COLORREF start, COLORREF end, DWORD flags) {
  if (start == end) return CcFillSolid(painter, rect, start);
  const QPointF to = flags & kCcBarVertical ? QPointF(rect.left(), rect.top() + rect.height())
                                            : QPointF(rect.left() + rect.width(), rect.top());
  QLinearGradient gradient(rect.topLeft(), to);
  gradient.setColorAt(0, CcQColor(start));
  gradient.setColorAt(1, CcQColor(end));
  painter.fillRect(rect, gradient);
}

int CcGetBarColors(DWORD flags, COLORREF* first, COLORREF* second) {
  auto& cache = Cache();
  int computed = 0;
  if (cache[0] == kUnset || cache[1] == kUnset || (flags & kCcBarRecompute)) {
    const CcColorPair pair = CcComputeBarColors(CurrentScheme());
    cache[0] = pair.light;
    cache[1] = pair.dark;
    computed = 1;
  }
  Pair(flags, cache[0], cache[1], first, second);
  return computed;
}

int CcGetHotColors(DWORD flags, COLORREF* first, COLORREF* second) {
  auto& cache = Cache();
  if (cache[2] == kUnset || cache[3] == kUnset || (flags & kCcBarRecompute)) {
    const CcColorPair pair = CcComputeHotColors(CurrentScheme());
    cache[2] = pair.light;
    cache[3] = pair.dark;
  }
  Pair(flags, cache[2], cache[3], first, second);
  return 0;
}

COLORREF CcGetHighlightColor(DWORD flags) {
  auto& cache = Cache();
  if (cache[4] == kUnset || (flags & kCcBarRecompute)) cache[4] = CcComputeHighlightColor(CurrentScheme());
  return cache[4];
}

void CcResetColorCache() { Cache().fill(kUnset); }

void CcFillBarBackground(int kind, QPainter& painter, const QRect* given, DWORD flags) {
  const QRect rect = given ? *given : QRect(0, 0, painter.device()->width(), painter.device()->height());
  const DWORD style = CcGetVisualStyleFlags(3);
  const bool office = style & kCcStyleOfficeLook;
  switch (kind) {
    case 0: {
      if (!office) return CcFillSolid(painter, rect, GetSysColor(COLOR_BTNFACE));
      const DWORD f = (flags & ~kCcBarVertical) | kCcBarSwapped;
      COLORREF dark = 0, light = 0;
      CcGetBarColors(f, &dark, &light);
      const COLORREF start = style & kCcStyleOfficeColors ? CcAdjustLuma(dark, kLumaStep) : GetSysColor(COLOR_BTNFACE);
      return CcGradientFill(painter, rect, start, light, f);
    }
    case 1: return BarGradient(painter, rect, flags);
    case 2: {
      if (!office) return CcFillSolid(painter, rect, GetSysColor(COLOR_BTNSHADOW));
      const DWORD f = style & kCcStyleGradientColors ? (flags & ~kCcBarVertical) | kCcBarSwapped
                                                     : (flags & ~kCcBarSwapped) | kCcBarVertical;
      return BarGradient(painter, rect, f);
    }
    case 3: {
      if (!office) return CcFillSolid(painter, rect, GetSysColor(COLOR_BTNFACE));
      const DWORD f = flags | kCcBarVertical;
      if (!(f & kCcBarHot)) return BarGradient(painter, rect, f);
      COLORREF first = 0, second = 0;
      CcGetHotColors(f, &first, &second);
      return CcGradientFill(painter, rect, first, second, f);
    }
    case 4:
      if (!(flags & kCcBarHot)) return;
      if (!(flags & kCcBarFrameOnly)) CcFillSolid(painter, rect, CcGetHighlightColor(flags));
      return Frame(painter, rect);
    case 5:
      if (flags & kCcBarHot) {
        if (flags & kCcBarChecked) {
          CcFillSolid(painter, rect, CcAdjustLuma(CcGetHighlightColor(flags), -kLumaStep));
          return Frame(painter, rect);
        }
        if (flags & kCcBarFocus) return BarGradient(painter, rect, flags | kCcBarVertical | kCcBarSwapped);
        CcFillSolid(painter, rect, CcGetHighlightColor(flags));
        return Frame(painter, rect);
      }
      if (flags & kCcBarChecked) {
        CcFillSolid(painter, rect, CcGetHighlightColor(flags));
        Frame(painter, rect);
      }
      return;
    default: return CcFillSolid(painter, rect, GetSysColor(COLOR_BTNFACE));
  }
}

void CcDrawDisabledBitmap(QPainter& painter, int x, int y, int width, int height, const QImage& image,
                          const QColor* background) {
  if (background) painter.fillRect(x, y, width, height, *background);
  const QImage source = image.convertToFormat(QImage::Format_ARGB32);
  QImage mask(width, height, QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  for (int row = 0; row < std::min(height, source.height()); ++row)
    for (int column = 0; column < std::min(width, source.width()); ++column)
      if (Dark(source.pixel(column, row))) mask.setPixel(column, row, qRgba(0, 0, 0, 255));
  auto paint = [&](int at, int atY, COLORREF color) {
    QImage tinted = mask;
    QPainter tint(&tinted);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(tinted.rect(), CcQColor(color));
    tint.end();
    painter.drawImage(at, atY, tinted);
  };
  paint(x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  paint(x, y, GetSysColor(COLOR_BTNSHADOW));
}

void CcTransparentBlt(QPainter& painter, const QRect& destination, const QImage& source, const QRect& sourceRect,
                      COLORREF transparent) {
  QImage part = source.copy(sourceRect).convertToFormat(QImage::Format_ARGB32);
  const QRgb key = CcQColor(transparent).rgb();
  for (int row = 0; row < part.height(); ++row)
    for (int column = 0; column < part.width(); ++column)
      if ((part.pixel(column, row) | 0xFF000000) == key) part.setPixel(column, row, qRgba(0, 0, 0, 0));
  painter.drawImage(destination, part);
}

void CcFillSolidXY(QPainter& painter, int x, int y, int width, int height, COLORREF color) {
  CcFillSolid(painter, QRect(x, y, width, height), color);
}

// The parent draws its own background (no children) into an off-screen surface of its size, and the part behind
// the rectangle is copied into the child's drawing.
void CcDrawParentBackground(QWidget* child, QPainter& painter, const QRect* rect) {
  QWidget* parent = child ? child->parentWidget() : nullptr;
  if (!parent) return;
  const QRect area = rect ? *rect : child->rect();
  const QRect inParent(child->mapTo(parent, area.topLeft()), area.size());
  QImage surface(parent->size() * parent->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(parent->devicePixelRatioF());
  surface.fill(Qt::transparent);
  parent->render(&surface, inParent.topLeft(), QRegion(inParent), QWidget::DrawWindowBackground);
  painter.drawImage(area.topLeft(), surface, QRectF(inParent.topLeft() * parent->devicePixelRatioF(),
                                                     inParent.size() * parent->devicePixelRatioF()));
}
