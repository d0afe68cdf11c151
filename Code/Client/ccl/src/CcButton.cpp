#include <Ccl/CcButton.h>

#include <Ccl/SysColor.h>

#include <Ccl/VisualStyles.h>

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace {

constexpr int kIconSide = 16;
constexpr int kHoverInterval = 50;

QColor Sys(int index) { return CcQColor(GetSysColor(index)); }

}  // namespace

CcButton::CcButton(DWORD options, QWidget* parent)
    : QPushButton(parent),
      options_(options),
      face_(GetSysColor(COLOR_BTNFACE)),
      text_(GetSysColor(COLOR_BTNTEXT)),
      hotFace_(GetSysColor(COLOR_BTNFACE)),
      hotText_(GetSysColor(COLOR_BTNTEXT)) {
  setMouseTracking(true);
  setAutoDefault(false);
  hover_.setInterval(kHoverInterval);
  connect(&hover_, &QTimer::timeout, this, &CcButton::hoverStep);
}

CcButton::~CcButton() = default;

void CcButton::PreSubclassWindow(DWORD style) {
  subclassed_ = true;
  type_ = style & 0xF;
  if (type_ == 1) {
    type_ = 0;
    default_ = true;
    setDefault(true);
  }
}

void CcButton::SetButtonStyle(DWORD style) {
  if ((style & 0xF) == 1) default_ = true;
  if ((style & 0xF) == 0) default_ = false;
  setDefault(default_);
  update();
}

UINT CcButton::GetDlgCode() const {
  UINT code = DLGC_BUTTON;
  if (options_ & kDialogCode) code |= default_ ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
  return code;
}

void CcButton::SetIcon(const QIcon& icon) {
  hotIcon_ = icon;
  icon_ = icon;
  iconWidth_ = kIconSide;
  iconHeight_ = kIconSide;
  repaint();
}

void CcButton::SetToolTipText(const QString& text) {
  if (text.isEmpty()) return;
  setToolTip(text);
}

void CcButton::SetButtonCursor(std::optional<QCursor> cursor) {
  cursor_ = std::move(cursor);
  if (cursor_ && !(options_ & kTextFocus)) setCursor(*cursor_);
  else unsetCursor();
}

void CcButton::ResetFaceColor() { SetFaceColor(GetSysColor(COLOR_BTNFACE)); }
void CcButton::ResetTextColor() { SetTextColor(GetSysColor(COLOR_BTNTEXT)); }
void CcButton::ResetHotFaceColor() { SetHotFaceColor(GetSysColor(COLOR_BTNFACE)); }
void CcButton::ResetHotTextColor() { SetHotTextColor(GetSysColor(COLOR_BTNTEXT)); }

void CcButton::SetVisualStyleFlags(DWORD flags) {
  styleFlags_ = flags;
  update();
}

DWORD CcButton::VisualStyleFlags() const { return styleFlags_ ? *styleFlags_ : CcGetVisualStyleFlags(3); }

bool CcButton::themed() const { return (VisualStyleFlags() & kCcStyleThemes) && !(options_ & kNoTheme); }

void CcButton::showEvent(QShowEvent* event) {
  // A button put into a dialog's place takes the template's type on its window's first showing.
  const QVariant style = property("cvStyle");
  if (!subclassed_ && style.isValid()) PreSubclassWindow(style.toUInt());
  subclassed_ = true;
  QPushButton::showEvent(event);
}

void CcButton::mouseMoveEvent(QMouseEvent* event) {
  QPushButton::mouseMoveEvent(event);
  if (cursor_ && (options_ & kTextFocus) && !focusRect_.isEmpty()) {
    if (focusRect_.contains(event->position().toPoint())) setCursor(*cursor_);
    else unsetCursor();
  }
  if ((event->buttons() & Qt::LeftButton) && !hot_) return;
  if (!hover_.isActive()) hover_.start();
  if (!hot_) {
    hot_ = true;
    update();
  }
}

void CcButton::hoverStep() {
  if (hot_ && !rect().contains(mapFromGlobal(QCursor::pos()))) {
    hover_.stop();
    hot_ = false;
    update();
  }
}

void CcButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  if ((options_ & kFlat) && hot_) {
    hot_ = false;
    update();
  }
}

void CcButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange) update();
  QPushButton::changeEvent(event);
}

void CcButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const UINT state = (isDown() ? kSelected : 0) | (isEnabled() ? 0 : kDisabled) | (hasFocus() ? kFocus : 0);
  DrawItem(painter, state);
}

// Theme states: 1 normal, 2 hot, 3 pressed, 4 disabled, 5 defaulted. A pressed button stays pressed in the
// desktop's style too (it always has the focus then, which would otherwise show it as defaulted).
void CcButton::DrawItem(QPainter& painter, UINT itemState) {
  const bool selected = itemState & kSelected, disabled = itemState & kDisabled, focused = itemState & kFocus;
  const bool pressed = selected && !(options_ & kNoPressed);
  const bool showsStates = (options_ & (kNoPressed | kStates)) == kStates;
  const bool flat = options_ & kFlat;
  int themeState = pressed && showsStates ? 3 : 1;
  if (themed() && themeState != 3) {
    if ((focused || default_) && (options_ & kStates)) themeState = 5;
    else if (disabled) themeState = 4;
    else if (hot_ && showsStates) themeState = 2;
  }
  QRect rect = this->rect();
  if (!themed() && !flat && (focused || default_)) {
    painter.fillRect(rect, Qt::black);
    rect.adjust(1, 1, -1, -1);
    if (default_) {
      painter.fillRect(rect, Qt::black);
      rect.adjust(1, 1, -1, -1);
    }
  }
  const QColor face = CcQColor((hot_ && !(options_ & kNoPressed)) || pressed ? hotFace_ : face_);
  if (themed() && !(options_ & kTransparent)) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect;
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_HasFocus);
    option.state |= themeState == 3 ? QStyle::State_Sunken : QStyle::State_Raised;
    if (themeState == 2) option.state |= QStyle::State_MouseOver;
    if (themeState == 4) option.state &= ~QStyle::State_Enabled;
    if (themeState == 5) option.features |= QStyleOptionButton::DefaultButton;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
  } else if (!(options_ & kTransparent)) {
    painter.fillRect(rect, face);
  }
  drawFrame(painter, rect, pressed);
  const QRect textRect = drawText(painter, rect, pressed, disabled, themeState);
  if (focusRect_.isEmpty())
    focusRect_ = options_ & kTextFocus ? textRect.adjusted(-1, -1, 1, 1)
                                       : rect.adjusted(flat ? 1 : 3, flat ? 1 : 3, flat ? -1 : -3, flat ? -1 : -3);
  if (focused && (!flat || (options_ & kFlatFocus))) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = focusRect_;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

// The edges as the platform's lines run: the top-left edge is the left column and the top row, the
// bottom-right edge the bottom row and the right column.
void CcButton::drawFrame(QPainter& painter, const QRect& r, bool pressed) const {
  const bool flat = options_ & kFlat, states = options_ & kStates;
  const QColor shadow = frame_ && *frame_ == GetSysColor(COLOR_BTNSHADOW) ? Sys(COLOR_3DDKSHADOW) : Sys(COLOR_BTNSHADOW);
  auto edges = [&](const QRect& e, const QColor& topLeft, const QColor& bottomRight) {
    painter.fillRect(QRect(e.left(), e.top(), 1, e.height()), topLeft);
    painter.fillRect(QRect(e.left(), e.top(), e.width(), 1), topLeft);
    painter.fillRect(QRect(e.left(), e.bottom(), e.width() - 1, 1), bottomRight);
    painter.fillRect(QRect(e.right(), e.top(), 1, e.height()), bottomRight);
  };
  if (pressed && !flat) {
    edges(r, shadow, shadow);
  } else if (pressed && states) {
    edges(r, shadow, Sys(COLOR_BTNHIGHLIGHT));
  } else if (!pressed && flat && hot_ && states) {
    edges(r, Sys(COLOR_BTNHIGHLIGHT), shadow);
  } else if (!pressed && !flat) {
    edges(r, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
    const QRect inner = r.adjusted(1, 1, -1, -1);
    painter.fillRect(QRect(inner.left(), inner.top(), 1, inner.height()), Sys(COLOR_3DLIGHT));
    painter.fillRect(QRect(inner.left(), inner.top(), inner.width(), 1), Sys(COLOR_3DLIGHT));
    painter.fillRect(QRect(inner.left(), inner.bottom(), inner.width() - 1, 1), shadow);
    painter.fillRect(QRect(inner.right(), inner.top(), 1, inner.height()), shadow);
  }
}

// Draws the icon and the text; the rectangle the text takes.
QRect CcButton::drawText(QPainter& painter, QRect rect, bool pressed, bool disabled, int themeState) const {
  const QString text = options_ & kText ? this->text() : QString();
  const bool above = options_ & kIconAbove;
  if (!icon_.isNull()) {
    const int x = above || text.isEmpty() ? rect.left() + (rect.width() - iconWidth_) / 2 : rect.left() + 3;
    const int y = above && !text.isEmpty() ? rect.top() : rect.top() + (rect.height() - iconHeight_) / 2;
    const QRect place = QRect(x, y, iconWidth_, iconHeight_).translated(pressed ? 1 : 0, pressed ? 1 : 0);
    (hot_ || pressed ? hotIcon_ : icon_).paint(&painter, place, Qt::AlignCenter, disabled ? QIcon::Disabled : QIcon::Normal);
  }
  if (text.isEmpty()) return {};
  QRect area = rect;
  if (!icon_.isNull()) {
    if (above) area.setTop(area.top() + iconHeight_);
    else area.setLeft(area.left() + iconWidth_ + 3);
  }
  if (pressed) area.translate(1, 1);
  painter.setFont(font());
  const QFontMetrics metrics(font());
  QString shown = text;
  if (options_ & (kEndEllipsis | kPathEllipsis))
    shown = metrics.elidedText(text, options_ & kEndEllipsis ? Qt::ElideRight : Qt::ElideMiddle, area.width(),
                               options_ & kNoPrefix ? 0 : Qt::TextShowMnemonic);
  const int flags = Qt::TextSingleLine | (options_ & kNoPrefix ? 0 : static_cast<int>(Qt::TextShowMnemonic));
  const QSize extent = metrics.size(flags, shown);
  const int x = options_ & (kLeftText | kTextFocus) ? area.left() + 1 : area.left() + (area.width() - extent.width()) / 2;
  const QRect place(x, area.top() + (area.height() - extent.height()) / 2, extent.width(), extent.height());
  QColor color = CcQColor(hot_ || pressed ? hotText_ : text_);
  if (disabled) color = Sys(COLOR_GRAYTEXT);
  if (themed()) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::ButtonText, color);
    style()->drawItemText(&painter, place, flags, palette, themeState != 4, shown, QPalette::ButtonText);
  } else {
    painter.setPen(color);
    painter.drawText(place, flags, shown);
  }
  return place;
}
