#include <Ccl/CcStaticSep.h>

#include <Ccl/SysColor.h>

#include <QPainter>

#include <algorithm>

CcStaticSep::CcStaticSep(QWidget* parent, DWORD style)
    : QWidget(parent),
      style_(style),
      shadow_(GetSysColor(COLOR_BTNSHADOW)),
      highlight_(GetSysColor(COLOR_BTNHIGHLIGHT)),
      textColor_(GetSysColor(COLOR_BTNTEXT)),
      fillColor_(GetSysColor(COLOR_ACTIVECAPTION)) {}

void CcStaticSep::SetOptions(DWORD options) {
  options_ = options;
  update();
}

void CcStaticSep::SetColors(COLORREF shadow, COLORREF highlight, COLORREF text, COLORREF fill) {
  shadow_ = shadow;
  highlight_ = highlight;
  textColor_ = text;
  fillColor_ = fill;
  update();
}

void CcStaticSep::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  update();
}

void CcStaticSep::SetPos(int position) {
  position_ = position;
  update();
}

void CcStaticSep::SetWindowText(const QString& text) {
  text_ = text;
  update();
}

QRect CcStaticSep::LineRect() const {
  const int thickness = options_ & kSolid ? 1 + static_cast<int>((options_ / 2) & 3) : 2;
  const QRect client = rect();
  if (client.width() < client.height())
    return QRect(client.left() + (client.width() - thickness) / 2, client.top(), thickness, client.height());
  return QRect(client.left(), client.top() + (client.height() - thickness) / 2, client.width(), thickness);
}

// The proportion is taken of the position's distance from the minimum and kept within the line, so that a
// range that does not start at 0, or a position outside the range, still fills a part of the line only.
QRect CcStaticSep::FillRect() const {
  if (!(options_ & kProgress) || minimum_ >= maximum_) return {};
  const int inset = options_ & kDeepInset ? 2 : 1;
  const QRect line = LineRect().adjusted(inset, inset, -inset, -inset);
  const double share = std::clamp(static_cast<double>(position_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
  if (width() < height()) {
    const int length = static_cast<int>(line.height() * share);
    return QRect(line.left(), line.bottom() + 1 - length, line.width(), length);
  }
  return QRect(line.left(), line.top(), static_cast<int>(line.width() * share), line.height());
}

void CcStaticSep::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect line = LineRect();
  const bool solid = options_ & kSolid;
  const QColor topLeft = CcQColor(solid ? textColor_ : shadow_);
  const QColor bottomRight = CcQColor(solid ? textColor_ : highlight_);
  // A 3-D rectangle as the platform draws it: top and left edges in one colour, bottom and right in the other.
  painter.fillRect(line, bottomRight);
  painter.fillRect(QRect(line.left(), line.top(), line.width() - 1, 1), topLeft);
  painter.fillRect(QRect(line.left(), line.top(), 1, line.height() - 1), topLeft);
  if (solid) painter.fillRect(line, topLeft);
  const QRect fill = FillRect();
  if (!fill.isEmpty()) painter.fillRect(fill, CcQColor(fillColor_));
  if (width() >= height() && !text_.isEmpty()) drawCaption(painter);
}

void CcStaticSep::drawCaption(QPainter& painter) const {
  const DWORD kind = style_ & 0x1F;
  QString shown = kind == SS_CENTER ? QStringLiteral(" %1 ").arg(text_)
                  : kind == SS_RIGHT ? QStringLiteral(" %1").arg(text_)
                                     : QStringLiteral("%1 ").arg(text_);
  const int align = (kind == SS_CENTER ? Qt::AlignHCenter : kind == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                    Qt::AlignVCenter | Qt::TextSingleLine |
                    (style_ & SS_NOPREFIX ? 0 : static_cast<int>(Qt::TextShowMnemonic));
  const QRect box = painter.boundingRect(rect(), align, shown);
  painter.fillRect(box, CcQColor(GetSysColor(COLOR_BTNFACE)));
  painter.setPen(CcQColor(GetSysColor(COLOR_BTNTEXT)));
  painter.drawText(rect(), align, shown);
}
